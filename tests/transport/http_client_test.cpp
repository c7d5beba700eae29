// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/pending_events.h"
#include "support/local_http_server.h"
#include "transport/raw_http_server.h"

namespace tallowby::transport {
namespace {

using testing::HttpAnswer;
using testing::LocalHttpServer;
using testing::ParseRawRequest;
using testing::RawConnection;
using testing::RawHttpServer;

// Drives Request and Fetch against servers on the loopback address and compares the exact bytes
// sent and returned. Where the wire format or the timing matters, RawHttpServer runs a script for
// the answer and records the request, which NextRequest and ParseRawRequest then take apart;
// LocalHttpServer serves the cases that need just routes and headers. The cookie store and the
// pending-events hook belong to the whole process, so the fixture resets both around the tests.
// Scripts and route handlers run on server threads, so what they share with a test is atomic or
// under a mutex.
constexpr char kAgentLine[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr char kAcceptLine[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
constexpr char kLanguageLine[] = "Accept-Language: zh-cn";
constexpr char kFormTypeLine[] = "Content-Type: application/x-www-form-urlencoded";

// Cookies are cleared on both sides of a test, because one left in the store would add a Cookie
// line to requests whose headers are compared exactly. The hook has to go as well: the hooks here
// capture locals of the test by reference, and a later request would call into objects that no
// longer exist.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearCookies(); }
  void TearDown() override {
    runtime::SetPendingEventsHook({});
    ClearCookies();
  }
};

// Waits up to two seconds for `condition`; the scripted servers use it to hold an answer back
// until the client has shown the behaviour under test.
template <typename Condition>
bool WaitFor(Condition condition) {
  // The limit matters because a script runs on its server's thread, which the server's destructor
  // joins. A client that misbehaves therefore makes the test fail after two seconds instead of
  // hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A loopback port with nothing listening on it.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so bind picks a free one and getsockname reads it back. The socket never
  // listens, and closing it leaves a port number that refuses connections.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// One row of the header table: the arguments given to Request, then what must appear on the wire.
// The method is listed twice because "post" goes out as POST, and an empty or other method goes
// out as GET. The URL needs a placeholder because each row gets a new server, whose port is not
// known when the table is built.
struct HeaderCase {
  const char* name;
  const char* method;
  const char* extraHeaders;
  const char* body;
  const char* sentMethod;
  // The lines after Host and User-Agent, with "<url>" standing for the request's URL.
  std::vector<std::string> lines;
  const char* sentBody;
};

// Replaces the first placeholder, whose length is the 5 below; a line without one comes back
// unchanged.
std::string WithUrl(std::string line, const std::string& url) {
  const auto at = line.find("<url>");
  if (at != std::string::npos) line.replace(at, 5, url);
  return line;
}

// The header list is compared as a whole, so an added, missing or reordered line fails. A body is
// sent just for POST, and the form type and length lines appear only when that body is not empty:
// "uin=10001&code=%E9%AD%94" is 9 + 6 + 9 = 24 bytes. A default line is left out when the caller
// gives the same name in any letter case, but the name must match whole, so Accept-Language does
// not suppress Accept.
TEST_F(HttpClientTest, HeaderLinesMethodAndBodyFollowTheBrowserConvention) {
  const std::string referer = "Referer: <url>";
  const HeaderCase cases[] = {
      {"GET", "GET", "", "", "GET", {kAcceptLine, referer, kLanguageLine}, ""},
      {"GET drops a body", "GET", "", "a=1", "GET", {kAcceptLine, referer, kLanguageLine}, ""},
      {"POST with a body", "POST", "", "uin=10001&code=%E9%AD%94", "POST",
       {kAcceptLine, referer, kLanguageLine, kFormTypeLine, "Content-Length: 24"}, "uin=10001&code=%E9%AD%94"},
      {"POST without a body", "POST", "", "", "POST", {kAcceptLine, referer, kLanguageLine}, ""},
      {"lower-case post", "post", "", "k=v", "POST",
       {kAcceptLine, referer, kLanguageLine, kFormTypeLine, "Content-Length: 3"}, "k=v"},
      {"empty method", "", "", "k=v", "GET", {kAcceptLine, referer, kLanguageLine}, ""},
      {"other method", "PUT", "", "k=v", "GET", {kAcceptLine, referer, kLanguageLine}, ""},
      {"extra line comes first", "GET", "X-Probe: 1\r\n", "", "GET",
       {"X-Probe: 1", kAcceptLine, referer, kLanguageLine}, ""},
      {"defaults already given in another case", "POST",
       "referer: http://elsewhere/\r\nACCEPT: text/plain\r\naccept-language: en\r\n", "a=b", "POST",
       {"referer: http://elsewhere/", "ACCEPT: text/plain", "accept-language: en", kFormTypeLine,
        "Content-Length: 3"},
       "a=b"},
      {"Accept-Language alone is not Accept", "GET", "Accept-Language: en\r\n", "", "GET",
       {"Accept-Language: en", kAcceptLine, referer}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server(RawHttpServer::Answer(HttpAnswer("done")));
    const std::string url = server.Url("/cgi-bin/x?a=1&b=2");

    EXPECT_EQ(Request(url, c.method, c.extraHeaders, c.body), "done");

    // The server records a request after the client has closed, so bytes sent beyond the declared
    // body would turn up in sent.body and fail the comparison.
    const auto sent = ParseRawRequest(server.NextRequest());
    EXPECT_EQ(sent.requestLine, std::string(c.sentMethod) + " /cgi-bin/x?a=1&b=2 HTTP/1.1");
    // The Host line carries the port because it is not the default one for HTTP.
    std::vector<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(server.port()), kAgentLine};
    for (const auto& line : c.lines) expected.push_back(WithUrl(line, url));
    EXPECT_EQ(sent.headers, expected);
    EXPECT_EQ(sent.body, c.sentBody);
  }
}

// Large bodies are where HTTP libraries like to wait for a "100 Continue" first.
TEST_F(HttpClientTest, LargePostGoesOutAtOnceWithoutExpectLine) {
  RawHttpServer server(RawHttpServer::Answer(HttpAnswer("stored")));
  const std::string body(3 * 1024 * 1024, 'z');

  EXPECT_EQ(Request(server.Url("/upload"), "POST", "", body), "stored");

  const auto sent = ParseRawRequest(server.NextRequest());
  // Host, User-Agent, Accept, Referer, Accept-Language, Content-Type and Content-Length make
  // seven; an Expect line would be the eighth. ASSERT also protects the two indexed reads below.
  ASSERT_EQ(sent.headers.size(), 7u);
  EXPECT_EQ(sent.headers[5], kFormTypeLine);
  EXPECT_EQ(sent.headers[6], "Content-Length: 3145728");
  EXPECT_EQ(sent.body.size(), body.size());
  // Compared inside EXPECT_TRUE so that a failure does not print two bodies of 3 MiB each.
  EXPECT_TRUE(sent.body == body);
}

// The scheme may be absent or in upper case, and a missing path becomes "/". Spaces are escaped in
// the request line, while the Referer line repeats the URL exactly as the caller wrote it. One
// server takes all the cases, so each turn must fetch its own request before the next is sent.
TEST_F(HttpClientTest, UrlFormsReachTheirPortAndPathAndReferToThemselves) {
  RawHttpServer server(RawHttpServer::Answer(HttpAnswer("ok")));
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
  const struct {
    std::string url;
    std::string path;
  } cases[] = {
      {hostPort, "/"},
      {"http://" + hostPort, "/"},
      {"HTTP://" + hostPort + "/a/b?c=d&e=", "/a/b?c=d&e="},
      {hostPort + "/card/mk/card_info.js", "/card/mk/card_info.js"},
      {"http://" + hostPort + "/ 10001 /10/00", "/%2010001%20/10/00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Request(c.url, "GET", "", ""), "ok");
    const auto sent = ParseRawRequest(server.NextRequest());
    EXPECT_EQ(sent.requestLine, "GET " + c.path + " HTTP/1.1");
    // Index 3 follows Host, User-Agent and Accept; at() throws if the list is shorter.
    EXPECT_EQ(sent.headers.at(3), "Referer: " + c.url);
  }
}

TEST_F(HttpClientTest, AnswerBodyIsReturnedByteForByteWhateverTheStatus) {
  // The length is given because a string built from the bare literal would stop at the embedded
  // zero. The literal holds 18 bytes, so 19 takes in its closing zero too and the body also ends
  // in a zero byte.
  const std::string binary("GIF89a\0\x01\r\n\xff\xfe\xc4\xa7 end", 19);
  const struct {
    const char* status;
    std::string extraHeaders;
    std::string body;
  } cases[] = {
      {"200 OK", "Content-Type: image/gif\r\n", binary},
      {"404 Not Found", "", "<html>no such page</html>"},
      {"500 Internal Server Error", "", "oops"},
      // Redirects are not followed: the answer is the redirect's own body.
      {"302 Found", "Location: /elsewhere\r\n", "moved"},
      // A compressed body stays compressed.
      {"200 OK", "Content-Encoding: gzip\r\n", std::string("\x1f\x8b\x08\x00junk", 8)},
      {"204 No Content", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    RawHttpServer server(RawHttpServer::Answer(HttpAnswer(c.body, c.status, c.extraHeaders)));
    EXPECT_EQ(Request(server.Url("/x"), "GET", "", ""), c.body);
    // An empty result is also what a failed request gives, so for the 204 case this is the check
    // that the server was really reached.
    EXPECT_FALSE(server.NextRequest().empty());
  }
}

TEST_F(HttpClientTest, LargeAnswerArrivesWhole) {
  std::string large;
  // The running number makes every element different, so a lost, repeated or swapped block changes
  // the text. The loop stops at the first length of 102400 bytes or more.
  for (int i = 0; large.size() < 100 * 1024; ++i) large += "<card id=\"" + std::to_string(i) + "\"/>\r\n";
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/card/mk/card_info.js", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(large, "application/javascript");
    });
  });
  EXPECT_EQ(Request(server.Url("/card/mk/card_info.js"), "GET", "", ""), large);
  EXPECT_EQ(Fetch(server.Url("/card/mk/card_info.js")), large);
}

// A refused connection, a port that is zero, too large or negative, a missing host and an empty
// URL all end alike: an empty string from both calls, with no exception.
TEST_F(HttpClientTest, NoAnswerGivesAnEmptyResult) {
  const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
  const std::string urls[] = {
      "http://" + closed + "/cgi-bin/card_user_infoget",
      closed,
      "http://127.0.0.1:0/x",
      "http://127.0.0.1:70000/x",
      "http://127.0.0.1:-5/x",
      "http:///x",
      "",
  };
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    EXPECT_EQ(Request(url, "POST", "", "a=1"), "");
    EXPECT_EQ(Fetch(url), "");
  }
}

// The head promises 1000 bytes. When 300 arrive before the connection ends, those 300 are returned
// rather than dropped; without a valid status line nothing counts as body.
TEST_F(HttpClientTest, ConnectionEndingEarlyKeepsTheBytesReadSoFar) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
  const std::string part(300, 'x');
  const struct {
    const char* name;
    std::string sent;
    std::string expected;
  } cases[] = {
      {"closed before answering", "", ""},
      {"closed after the head", head, ""},
      {"closed mid-body", head + part, part},
      {"not HTTP at all", "garbage\r\n\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server([&](RawConnection& connection) {
      connection.Send(c.sent);
      // Closing in the script keeps the server from waiting for the client to close first, which
      // would leave the answer pending instead of cut off. For the first case Send gets an empty
      // text and writes nothing.
      connection.Close();
    });
    EXPECT_EQ(Request(server.Url("/x"), "GET", "", ""), c.expected);
  }
}

// The server sends each piece only after the client has let pending events run since the
// previous one, so a client that stops calling the hook while it waits gets a cut-off answer.
TEST_F(HttpClientTest, PendingEventsRunWhileAnAnswerIsSlow) {
  // Atomic because the client's thread counts while the server's thread reads.
  std::atomic<int> hookCalls{0};
  runtime::SetPendingEventsHook([&] { ++hookCalls; });
  const std::string pieces[] = {std::string(700, 'a'), std::string(700, 'b'), std::string(700, 'c')};
  RawHttpServer server([&](RawConnection& connection) {
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2100\r\n\r\n");
    for (const auto& piece : pieces) {
      const int seen = hookCalls;
      // Two further calls are needed for each piece. If none had happened before the first, the
      // count must reach 2, then 4, then 6, which is the minimum checked at the end. On a time-out
      // the script closes, and the answer falls short of 2100 bytes.
      if (!WaitFor([&] { return hookCalls > seen + 1; })) {
        connection.Close();
        return;
      }
      connection.Send(piece);
    }
  });

  const std::string answer = Request(server.Url("/slow"), "GET", "", "");
  ASSERT_EQ(answer.size(), 2100u);
  EXPECT_EQ(answer, pieces[0] + pieces[1] + pieces[2]);
  EXPECT_GE(hookCalls, 6);
}

// The outer server holds its answer back until the request started from the hook has finished:
// the nested request runs inside the outer one's wait, and neither disturbs the other.
TEST_F(HttpClientTest, RequestStartedFromPendingEventsRunsInsideAnother) {
  LocalHttpServer inner([](httplib::Server& s) {
    s.Post("/inner", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("inner answer to " + req.body, "text/plain");
    });
  });
  // These two flags cross threads in opposite directions: the outer server sets the first and the
  // hook reads it, then the hook sets the second and the server's script reads it.
  std::atomic<bool> outerWaiting{false};
  std::atomic<bool> innerDone{false};
  std::string innerAnswer;
  bool started = false;
  runtime::SetPendingEventsHook([&] {
    // The nested Request lets pending events run too, so this hook is entered again from inside
    // itself. Setting started before that call keeps it from launching one request within another
    // without end.
    if (started || !outerWaiting) return;
    started = true;
    innerAnswer = Request(inner.Url("/inner"), "POST", "", "q=2");
    innerDone = true;
  });
  RawHttpServer outer([&](RawConnection& connection) {
    outerWaiting = true;
    if (!WaitFor([&] { return innerDone.load(); })) {
      connection.Close();
      return;
    }
    connection.Send(HttpAnswer("outer answer"));
  });

  EXPECT_EQ(Request(outer.Url("/outer"), "POST", "", "q=1"), "outer answer");
  EXPECT_EQ(innerAnswer, "inner answer to q=2");
  // The outer request must have kept its own body although another one was sent during its wait.
  EXPECT_EQ(ParseRawRequest(outer.NextRequest()).body, "q=1");
}

// Two servers on the same address but different ports: one hands out cookies, the other records
// the Cookie line it receives. The split shows that the client matches cookies by host and path,
// not by port.
class CookieServers {
 public:
  CookieServers()
      : setter_([](httplib::Server& s) {
          s.Post("/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "skey=@AbC123; Path=/");
            res.set_content("ok", "text/plain");
          });
          s.Get("/cgi-only", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "cgi=1; Path=/cgi-bin");
            res.set_content("ok", "text/plain");
          });
        }),
        reader_([this](httplib::Server& s) {
          s.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            seen_ = req.get_header_value("Cookie");
            res.set_content("seen", "text/plain");
          });
          s.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            seen_ = req.get_header_value("Cookie");
            res.set_content("seen", "text/plain");
          });
        }) {}

  std::string Login() { return Request(setter_.Url("/login"), "POST", "", "u=10001"); }
  std::string SetPathCookie() { return Request(setter_.Url("/cgi-only"), "GET", "", ""); }
  // The Cookie line the reader on the other port received, after `send` ran.
  template <typename Send>
  std::string CookieSeen(Send send) {
    {
      // The lock ends with this block, before the request is sent. The reader's handler takes the
      // same mutex on a server thread, so holding it during the request would block the answer.
      // The marker tells "no request arrived" apart from an empty string, which means a request
      // without a Cookie line.
      std::lock_guard lock(mutex_);
      seen_ = "<none>";
    }
    EXPECT_EQ(send(reader_), "seen");
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // The mutex and the text are declared before the servers, so they exist before a handler can run
  // and are destroyed after the servers have stopped.
  std::mutex mutex_;
  std::string seen_;
  LocalHttpServer setter_;
  LocalHttpServer reader_;
};

TEST_F(HttpClientTest, CookieFromOneAnswerTravelsToAnotherPortOfTheSameHost) {
  CookieServers servers;
  ASSERT_EQ(servers.Login(), "ok");
  EXPECT_EQ(servers.CookieSeen([](auto& s) { return Request(s.Url("/cgi-bin/x"), "POST", "", "a=1"); }),
            "skey=@AbC123");
  EXPECT_EQ(servers.CookieSeen([](auto& s) { return Fetch(s.Url("/market")); }), "skey=@AbC123");

  ClearCookies();
  // The same request that carried the cookie above now carries none, so clearing works on cookies
  // already in use.
  EXPECT_EQ(servers.CookieSeen([](auto& s) { return Fetch(s.Url("/market")); }), "");
}

// A cookie set for /cgi-bin is sent to paths below it and withheld from /up.php on the same host
// and port.
TEST_F(HttpClientTest, CookiesGoOnlyToTheirPath) {
  CookieServers servers;
  ASSERT_EQ(servers.SetPathCookie(), "ok");
  EXPECT_EQ(servers.CookieSeen([](auto& s) { return Fetch(s.Url("/cgi-bin/card_user_infoget")); }), "cgi=1");
  EXPECT_EQ(servers.CookieSeen([](auto& s) { return Fetch(s.Url("/up.php")); }), "");
}

}  // namespace
}  // namespace tallowby::transport

namespace tallowby::transport {
namespace {

// The store is one for the whole process: requests on other threads (the embedded service's
// clients, background downloads) add to it and read it at the same time as the GUI thread.
TEST_F(HttpClientTest, CookieStoreIsSharedSafelyBetweenThreads) {
  // The handler sets a cookie named after the path and answers with the Cookie line it received,
  // so the body shows what the client's store held when the request went out.
  LocalHttpServer server([](httplib::Server& s) {
    s.Get(R"(/set/(\w+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Set-Cookie", req.matches[1].str() + "=1; Path=/");
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
  });
  constexpr int kThreads = 4;
  constexpr int kRequestsEach = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, since the loop changes t while earlier threads are
    // still running.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequestsEach; ++i) {
        Fetch(server.Url("/set/c" + std::to_string(t) + "x" + std::to_string(i)));
      }
    });
  }
  // Joining first makes sure that all 40 cookies are stored before the last request reads them.
  for (auto& thread : threads) thread.join();

  const std::string cookies = Fetch(server.Url("/set/last"));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kRequestsEach; ++i) {
      // Each thread uses names of its own, such as "c2x7=1", so an update lost between threads
      // shows as a missing name.
      const std::string name = "c" + std::to_string(t) + "x" + std::to_string(i) + "=1";
      EXPECT_NE(cookies.find(name), std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace tallowby::transport
