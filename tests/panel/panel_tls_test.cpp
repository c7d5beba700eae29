// SPDX-License-Identifier: GPL-3.0-or-later
// The panel over HTTPS: a throwaway self-signed certificate made here, a login over TLS, and the
// files the panel refuses to start with.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "panel/fake_accounts.h"
#include "panel/panel_server.h"
#include "panel/web_password.h"
#include "settings/scratch_dir.h"
#include "support/json_value.h"

namespace tallowby::panel {
namespace {

using namespace std::chrono_literals;
using testing::FakeAccounts;
using testing::MakeSnapshot;

// The form bodies below send the space as "+", the other encoding of a space in a form besides
// "%20".
constexpr char kPassword[] = "open sesame";

struct CertificateFiles {
  std::filesystem::path cert;
  std::filesystem::path key;
};

// A P-256 key and a certificate for 127.0.0.1 signed by it, valid for an hour, as PEM files
// `stem`.crt and `stem`.key in `dir`.
CertificateFiles SelfSigned(const std::filesystem::path& dir, const std::string& stem) {
  // The unique_ptrs free the OpenSSL objects on return; by then the files hold their own copies.
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  const std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  EXPECT_TRUE(key && cert);
  // The field counts from zero, so 2 means X.509 version 3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Starts a minute in the past, so that a slight difference in time does not make the certificate
  // not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                             0);
  // Issuer and subject are the same name, which makes it self-signed. `name` belongs to the
  // certificate and must not be freed here.
  X509_set_issuer_name(cert.get(), name);
  // Signing comes last because the signature covers the fields set above. X509_sign returns the
  // signature's length, or 0 on failure.
  EXPECT_GT(X509_sign(cert.get(), key.get(), EVP_sha256()), 0);

  CertificateFiles files{dir / (stem + ".crt"), dir / (stem + ".key")};
  std::FILE* out = std::fopen(files.cert.c_str(), "wb");
  EXPECT_EQ(PEM_write_X509(out, cert.get()), 1);
  std::fclose(out);
  out = std::fopen(files.key.c_str(), "wb");
  // The null cipher writes the key without a passphrase, so the panel can load it unattended.
  EXPECT_EQ(PEM_write_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr), 1);
  std::fclose(out);
  return files;
}

// Sets up one account and a fresh certificate pair for each test, but leaves the server to the
// test, since some need options that must not start. Client and Host ask server_ for its port, so
// they work only after a start.
class PanelTls : public ::testing::Test {
 protected:
  PanelTls() { accounts_.Add("10001", RunState::kLoggedIn, MakeSnapshot("10001", 1)); }

  // Returns a new object each time, so a test can put in bad files without touching what the next
  // call gives. No fake clock is set here.
  PanelOptions Options() const {
    PanelOptions options;
    options.listen = {"127.0.0.1", 0};
    options.passwordHash = HashWebPassword(kPassword, 1000);
    options.eventPoll = 20ms;
    options.certFile = files_.cert.string();
    options.keyFile = files_.key.string();
    return options;
  }

  std::unique_ptr<httplib::SSLClient> Client() const {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", server_->Port());
    client->enable_server_certificate_verification(false);  // self-signed, made a moment ago
    client->set_read_timeout(10s);
    return client;
  }

  std::string Host() const { return "127.0.0.1:" + std::to_string(server_->Port()); }

  tallowby::testing::ScratchDir dir_;
  // Must stay below dir_: members are initialized in the order of declaration, and this
  // initializer writes into that directory.
  CertificateFiles files_ = SelfSigned(dir_.Path(), "panel");
  FakeAccounts accounts_;
  std::unique_ptr<PanelServer> server_;
};

TEST_F(PanelTls, LogsInOverHttpsWithASecureCookieAndRefusesPlainHttp) {
  server_ = std::make_unique<PanelServer>(accounts_, Options());
  std::string error;
  ASSERT_TRUE(server_->Start(&error)) << error;

  const auto client = Client();
  const auto login = client->Post("/api/login", "password=open+sesame", "application/x-www-form-urlencoded");
  ASSERT_TRUE(login) << httplib::to_string(login.error());
  ASSERT_EQ(login->status, 200) << login->body;
  const std::string setCookie = login->get_header_value("Set-Cookie");
  // Secure keeps a browser from sending the cookie over plain HTTP.
  EXPECT_NE(setCookie.find("; Secure"), std::string::npos) << setCookie;
  EXPECT_NE(setCookie.find("; HttpOnly"), std::string::npos) << setCookie;
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));
  const auto json = tallowby::testing::ParseJson(login->body);
  ASSERT_TRUE(json);
  const std::string csrf = (*json)["csrf"].String();

  const auto accounts = client->Get("/api/accounts", {{"Cookie", cookie}});
  ASSERT_TRUE(accounts);
  EXPECT_EQ(accounts->status, 200);
  EXPECT_NE(accounts->body.find("\"qq\":\"10001\""), std::string::npos) << accounts->body;

  // The browser reached it over https: an http:// Origin of the same host is another origin.
  const auto fromHttp = client->Post("/api/logout", {{"Cookie", cookie}, {"X-CSRF-Token", csrf}, {"Origin", "http://" + Host()}},
                                    "", "application/x-www-form-urlencoded");
  ASSERT_TRUE(fromHttp);
  // Cookie and token are valid, so the scheme of the Origin alone causes the refusal. The session
  // survives it, and the same request with https can then log out.
  EXPECT_EQ(fromHttp->status, 403) << fromHttp->body;
  const auto fromHttps = client->Post("/api/logout", {{"Cookie", cookie}, {"X-CSRF-Token", csrf}, {"Origin", "https://" + Host()}},
                                     "", "application/x-www-form-urlencoded");
  ASSERT_TRUE(fromHttps);
  EXPECT_EQ(fromHttps->status, 200) << fromHttps->body;

  httplib::Client plain("127.0.0.1", server_->Port());
  plain.set_read_timeout(5s);
  const auto refused = plain.Get("/api/accounts");
  // The streamed text is evaluated only when the expectation fails, that is when there is an
  // answer, so `refused` is not dereferenced while empty.
  EXPECT_FALSE(refused) << "plain HTTP got an answer: " << refused->status;
  // ...and the TLS port still serves afterwards.
  const auto again = Client()->Post("/api/login", "password=open+sesame", "application/x-www-form-urlencoded");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
}

// The event stream goes out piece by piece through TLS as it does in the clear.
TEST_F(PanelTls, EventsStreamOverHttps) {
  server_ = std::make_unique<PanelServer>(accounts_, Options());
  std::string error;
  ASSERT_TRUE(server_->Start(&error)) << error;
  const auto client = Client();
  const auto login = client->Post("/api/login", "password=open+sesame", "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  const std::string setCookie = login->get_header_value("Set-Cookie");
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));

  // Guards `received`, which the reader thread appends to while the test thread searches it.
  std::mutex mutex;
  std::string received;
  std::atomic<bool> done{false};
  // Get returns only when the stream ends, so it needs a thread and a client of its own.
  std::thread reader([&] {
    const auto streamer = Client();
    streamer->Get("/api/events", {{"Cookie", cookie}}, [&](const char* data, std::size_t size) {
      const std::lock_guard lock(mutex);
      received.append(data, size);
      // Returning false tells httplib to give up the request, so the reader can leave at the next
      // piece of data once `done` is set.
      return !done.load();
    });
  });
  // Looks again every 10 ms for up to 5 s, and searches the whole text received so far because an
  // event may arrive split over several pieces.
  const auto seen = [&](const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      {
        const std::lock_guard lock(mutex);
        if (received.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  EXPECT_TRUE(seen(": connected"));
  accounts_.AppendLine("10001", "[12:00:01]over tls");
  EXPECT_TRUE(seen("\"text\":\"[12:00:01]over tls\"")) << received;
  done = true;
  // Stopped before the join: the reader sits inside Get until a piece arrives or the stream
  // closes, and the join would wait for it.
  server_->Stop();
  reader.join();
}

// Connections that never begin their handshake, or stop half way through it, hold no thread: an
// HTTPS login beside them is answered at once.
TEST_F(PanelTls, StalledHandshakesLeaveTheOthersServed) {
  server_ = std::make_unique<PanelServer>(accounts_, Options());
  std::string error;
  ASSERT_TRUE(server_->Start(&error)) << error;
  std::vector<int> stalled;
  // Twenty connections send nothing at all and the twenty with an odd number stop inside the
  // handshake, so both kinds of stall are present at once.
  for (int i = 0; i < 40; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server_->Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Half of them send the first bytes of a ClientHello (a TLS handshake record's head) and stop.
    if (i % 2 == 1) {
      // The length is explicit because the literal contains a zero byte. MSG_NOSIGNAL makes a
      // closed peer show up as a failed send, not as a signal that ends the test program.
      ASSERT_EQ(send(fd, "\x16\x03\x01\x02\x00\x01", 6, MSG_NOSIGNAL), 6);
    }
    stalled.push_back(fd);
  }
  // Gives the server time to accept the stalled connections, so the login really comes after them.
  std::this_thread::sleep_for(200ms);
  const auto login = Client()->Post("/api/login", "password=open+sesame", "application/x-www-form-urlencoded");
  ASSERT_TRUE(login) << httplib::to_string(login.error());
  EXPECT_EQ(login->status, 200);
  // Closed only after the login, because closing them earlier would free whatever they hold.
  for (const int fd : stalled) close(fd);
}

TEST_F(PanelTls, FilesThatCannotServeAreRefusedNamingTheFile) {
  const CertificateFiles other = SelfSigned(dir_.Path(), "other");
  const std::filesystem::path missing = dir_.Path() / "missing.pem";
  const std::filesystem::path garbage = dir_.Path() / "garbage.pem";
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is read.
  std::ofstream(garbage) << "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n";
  // The same key under a passphrase: refused, never asked for.
  const std::filesystem::path locked = dir_.Path() / "locked.key";
  {
    std::FILE* in = std::fopen(files_.key.c_str(), "rb");
    // The key returned belongs to the caller, hence the EVP_PKEY_free below.
    EVP_PKEY* key = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    std::FILE* out = std::fopen(locked.c_str(), "wb");
    static const char kPassphrase[] = "passphrase";
    // The length leaves out the terminating zero, which is not part of the passphrase.
    EXPECT_EQ(PEM_write_PrivateKey(out, key, EVP_aes_256_cbc(), reinterpret_cast<const unsigned char*>(kPassphrase),
                                   sizeof kPassphrase - 1, nullptr, nullptr),
              1);
    std::fclose(out);
    EVP_PKEY_free(key);
  }
  // Each row spoils one side of the pair, and `names` is the file the message must point to. When
  // the key does not match the certificate, it is the key file that is named.
  const struct {
    std::filesystem::path cert;
    std::filesystem::path key;
    std::string names;  // in the reason
  } refused[] = {
      {missing, files_.key, missing.string()},
      {files_.cert, missing, missing.string()},
      {garbage, files_.key, garbage.string()},
      {files_.cert, garbage, garbage.string()},
      {files_.key, files_.key, files_.key.string()},  // a key where the certificate belongs
      {files_.cert, other.key, other.key.string()},    // another certificate's key
      {files_.cert, locked, locked.string()},
  };
  for (const auto& bad : refused) {
    std::string error;
    EXPECT_FALSE(CheckWebTlsFiles(bad.cert.string(), bad.key.string(), &error)) << bad.cert << " " << bad.key;
    EXPECT_NE(error.find(bad.names), std::string::npos) << error;

    PanelOptions options = Options();
    options.certFile = bad.cert.string();
    options.keyFile = bad.key.string();
    PanelServer panel(accounts_, options);
    std::string startError;
    EXPECT_FALSE(panel.Start(&startError));
    // The check used on its own and a real start must give the same reason, so a user sees one
    // message for one fault.
    EXPECT_EQ(startError, error);
    EXPECT_EQ(panel.Port(), 0) << "nothing listens";
  }

  PanelOptions halfOnly = Options();
  // A certificate without a key must stop the start; falling back to plain HTTP would serve the
  // panel unencrypted.
  halfOnly.keyFile.clear();
  PanelServer half(accounts_, halfOnly);
  std::string error;
  EXPECT_FALSE(half.Start(&error));
  EXPECT_NE(error.find("both"), std::string::npos) << error;

  // The untouched pair passes, so the refusals above come from the files that were swapped in.
  EXPECT_TRUE(CheckWebTlsFiles(files_.cert.string(), files_.key.string(), &error)) << error;
}

}  // namespace
}  // namespace tallowby::panel
