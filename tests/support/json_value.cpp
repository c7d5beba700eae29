// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/json_value.h"

#include <cstdlib>
#include <stdexcept>

namespace tallowby::testing {
namespace {

// Parses JSON text strictly into JsonValue trees and offers lookups that tolerate a missing member
// or a wrong type. ParseJson runs a recursive-descent Reader: Value picks a branch by the first
// character, and Object and Array call Value again for their contents. The reading methods share
// the cursor at_ and leave it just past what they consumed. Faults go through Fail as an
// exception, which ParseJson turns into an empty result and a message. Failed lookups return one
// shared null value, so chained lookups simply end in null.
const JsonValue& Null() {
  static const JsonValue null;
  return null;
}

// Holds a view of the text, not a copy, so the text must outlive the reader. The cursor is never
// rewound: one reader serves one document.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // For "1 2" the value ends at byte 1, the blank is skipped, and the leftover 2 fails with "text
  // after the value at byte 2".
  JsonValue Document() {
    JsonValue value = Value(0);
    Blanks();
    if (at_ != text_.size()) Fail("text after the value");
    return value;
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(what + " at byte " + std::to_string(at_));
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) ++at_;
  }
  // Fails at the end of the text, so callers can look at the next character without a bounds check
  // of their own.
  char Peek() {
    if (at_ >= text_.size()) Fail("unexpected end");
    return text_[at_];
  }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("expected '") + c + "'");
    ++at_;
  }
  // Moves the cursor only on a match. What follows the word isn't looked at: in "truex" the x is
  // left for the caller, which rejects it.
  bool Literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  JsonValue Value(int depth) {
    // Bounds the recursion, so a long run of opening brackets ends in an error and not in an
    // exhausted stack. The outermost value has depth 0, and each container adds one.
    if (depth > 64) Fail("nested too deep");
    Blanks();
    const char c = Peek();
    if (c == '{') return Object(depth);
    if (c == '[') return Array(depth);
    if (c == '"') return {String()};
    if (Literal("true")) return {true};
    if (Literal("false")) return {false};
    if (Literal("null")) return {nullptr};
    return Number();
  }

  JsonValue Object(int depth) {
    auto object = std::make_shared<JsonObject>();
    Expect('{');
    Blanks();
    // The empty object is settled before the loop, because after a comma the loop insists on
    // another name; {"a":1,} therefore fails.
    if (Peek() == '}') {
      ++at_;
      return {object};
    }
    for (;;) {
      Blanks();
      std::string name = String();
      Blanks();
      Expect(':');
      if (object->contains(name)) Fail("member \"" + name + "\" twice");
      (*object)[name] = Value(depth + 1);
      Blanks();
      if (Peek() == '}') {
        ++at_;
        return {object};
      }
      Expect(',');
    }
  }

  JsonValue Array(int depth) {
    auto array = std::make_shared<JsonArray>();
    Expect('[');
    Blanks();
    // As with objects, only an empty array may close here: in [1,] the bracket after the comma
    // reaches Number and fails as "not a value".
    if (Peek() == ']') {
      ++at_;
      return {array};
    }
    for (;;) {
      array->push_back(Value(depth + 1));
      Blanks();
      if (Peek() == ']') {
        ++at_;
        return {array};
      }
      Expect(',');
    }
  }

  static bool Digit(char c) { return c >= '0' && c <= '9'; }

  JsonValue Number() {
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    // Value sends everything it doesn't recognise to Number, so a stray character also ends up
    // here.
    if (at_ >= text_.size() || !Digit(text_[at_])) Fail("not a value");
    // A leading zero stands alone: in 01 the number ends after the 0, and the caller then rejects
    // the 1.
    if (text_[at_] == '0') {
      ++at_;
    } else {
      while (at_ < text_.size() && Digit(text_[at_])) ++at_;
    }
    // A fraction or an exponent makes the result a double even when it is whole, as in 1.0 or 1e3.
    bool integer = true;
    if (at_ < text_.size() && text_[at_] == '.') {
      integer = false;
      ++at_;
      if (at_ >= text_.size() || !Digit(text_[at_])) Fail("digits after '.'");
      while (at_ < text_.size() && Digit(text_[at_])) ++at_;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      integer = false;
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (at_ >= text_.size() || !Digit(text_[at_])) Fail("digits of the exponent");
      while (at_ < text_.size() && Digit(text_[at_])) ++at_;
    }
    // strtoll and strtod need a terminated string, which a view doesn't promise.
    const std::string number(text_.substr(start, at_ - start));
    // strtoll clamps at the 64-bit limits: 9223372036854775808 is read as 9223372036854775807.
    if (integer) return {static_cast<std::int64_t>(std::strtoll(number.c_str(), nullptr, 10))};
    return {std::strtod(number.c_str(), nullptr)};
  }

  unsigned Hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Peek();
      ++at_;
      value <<= 4;
      if (Digit(c)) {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        Fail("bad \\u escape");
      }
    }
    return value;
  }

  // Expects a code point that is no surrogate; String sorts those out first. For 0xE9 the two-byte
  // branch gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
  static void PutUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // One UTF-8 character copied as it is, after checking it is well formed (no overlong form, no
  // surrogate, nothing above U+10FFFF).
  void Utf8Character(std::string& out) {
    const auto lead = static_cast<unsigned char>(Peek());
    int tail = 0;
    unsigned cp = 0;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only code points past
    // the limit, so they fall through to Fail like a stray continuation byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
      tail = 1;
      cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      tail = 2;
      cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      tail = 3;
      cp = lead & 0x07u;
    } else {
      Fail("not UTF-8");
    }
    out += static_cast<char>(lead);
    ++at_;
    for (int i = 0; i < tail; ++i) {
      const auto byte = static_cast<unsigned char>(Peek());
      if ((byte & 0xC0) != 0x80) Fail("not UTF-8");
      cp = (cp << 6) | (byte & 0x3Fu);
      out += static_cast<char>(byte);
      ++at_;
    }
    // The smallest code point that needs this many bytes. E0 80 80 decodes to 0, below 0x800, and
    // is refused as overlong.
    const unsigned least = tail == 1 ? 0x80 : tail == 2 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) Fail("not UTF-8");
  }

  std::string String() {
    Expect('"');
    std::string out;
    for (;;) {
      // Unsigned, so that bytes from 0x80 up compare as large values and not as negative ones
      // below 0x20.
      const auto c = static_cast<unsigned char>(Peek());
      if (c == '"') {
        ++at_;
        return out;
      }
      if (c < 0x20) Fail("control byte in a string");
      if (c >= 0x80) {
        Utf8Character(out);
        continue;
      }
      ++at_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      const char e = Peek();
      ++at_;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = Hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (!Literal("\\u")) Fail("lone surrogate");
            const unsigned low = Hex4();
            if (low < 0xDC00 || low > 0xDFFF) Fail("lone surrogate");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            Fail("lone surrogate");
          }
          PutUtf8(out, cp);
          break;
        }
        default:
          Fail("bad escape");
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

// The reference points into the shared object or at the static null, so it must not be kept longer
// than the tree it came from.
const JsonValue& JsonValue::operator[](const std::string& name) const {
  if (!IsObject()) return Null();
  const auto& object = *std::get<std::shared_ptr<JsonObject>>(value);
  const auto found = object.find(name);
  return found == object.end() ? Null() : found->second;
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
  if (!IsArray()) return Null();
  const auto& array = *std::get<std::shared_ptr<JsonArray>>(value);
  return index < array.size() ? array[index] : Null();
}

std::size_t JsonValue::Size() const {
  if (IsArray()) return std::get<std::shared_ptr<JsonArray>>(value)->size();
  if (IsObject()) return std::get<std::shared_ptr<JsonObject>>(value)->size();
  return 0;
}

// Tells a member that holds null from one that is absent; operator[] answers null for both.
bool JsonValue::Has(const std::string& name) const {
  return IsObject() && std::get<std::shared_ptr<JsonObject>>(value)->contains(name);
}

std::int64_t JsonValue::Int() const { return IsInt() ? std::get<std::int64_t>(value) : 0; }
bool JsonValue::Bool() const { return IsBool() && std::get<bool>(value); }
const std::string& JsonValue::String() const {
  static const std::string empty;
  return IsString() ? std::get<std::string>(value) : empty;
}

// error may be null, and is written only on failure. Empty text is a failure too: "unexpected end
// at byte 0".
std::optional<JsonValue> ParseJson(std::string_view text, std::string* error) {
  Reader reader(text);
  try {
    return reader.Document();
  } catch (const std::runtime_error& failure) {
    if (error) *error = failure.what();
    return std::nullopt;
  }
}

}  // namespace tallowby::testing
