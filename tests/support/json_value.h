// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A strict reader of JSON texts for tests: it accepts exactly RFC 8259 (UTF-8 only, no trailing
// commas, no comments, nothing after the value but blanks) and gives the value as a tree, so a
// test can both check that a program wrote valid JSON and look at its fields.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tallowby::testing {

struct JsonValue;
using JsonObject = std::map<std::string, JsonValue>;
using JsonArray = std::vector<JsonValue>;

struct JsonValue {
  // null, bool, integer (a number without fraction or exponent), other number, string, array, object
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, std::shared_ptr<JsonArray>,
               std::shared_ptr<JsonObject>>
      value;

  bool IsNull() const { return std::holds_alternative<std::nullptr_t>(value); }
  bool IsObject() const { return std::holds_alternative<std::shared_ptr<JsonObject>>(value); }
  bool IsArray() const { return std::holds_alternative<std::shared_ptr<JsonArray>>(value); }
  bool IsInt() const { return std::holds_alternative<std::int64_t>(value); }
  bool IsString() const { return std::holds_alternative<std::string>(value); }
  bool IsBool() const { return std::holds_alternative<bool>(value); }

  // The member of an object (a null value when this is no object or has no such member).
  const JsonValue& operator[](const std::string& name) const;
  // The element of an array (a null value when out of range or no array).
  const JsonValue& operator[](std::size_t index) const;
  std::size_t Size() const;  // of an array or object; 0 otherwise
  bool Has(const std::string& name) const;
  // The value as the type, or the type's zero value when it is another kind.
  std::int64_t Int() const;
  bool Bool() const;
  const std::string& String() const;
};

// The value of `text`, or nothing when it is not exactly one valid JSON value; `error` says where.
std::optional<JsonValue> ParseJson(std::string_view text, std::string* error = nullptr);

}  // namespace tallowby::testing
