#include "conversion/digest_header.h"

#include "conversion/envelope.h"
#include "dosrt/strings.h"

namespace {

constexpr std::string_view kTransferEncodingKey = "content-transfer-encoding:";
constexpr std::string_view kContentTypeKey = "content-type:";

std::string_view withoutBlanksAndTabs(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The whole token a value begins with, after blanks and tabs: up to the
// end, a blank, a tab, ";" or "(".
std::string_view leadingToken(std::string_view value) {
  value = withoutBlanksAndTabs(value);
  return value.substr(0, value.find_first_of(" \t;("));
}

bool isToken(std::string_view token, std::string_view key) {
  return token.size() == key.size() && startsWithKey(token, key);
}

// A transfer encoding that MIME allows on a multipart: 7bit, 8bit or
// binary, as the whole token, in any letter case.
bool isIdentityEncoding(std::string_view value) {
  std::string_view token = leadingToken(value);
  return isToken(token, "7bit") || isToken(token, "8bit") || isToken(token, "binary");
}

// The charset parameter of a Content-Type value, as written: "charset="
// after a ";" and blanks or tabs, its value quoted or not, 1 to 40 letters,
// digits and "-_.+". Empty where there is none, or it is US-ASCII, which
// needs no saying.
std::string_view charsetOf(std::string_view value) {
  for (size_t semicolon = value.find(';'); semicolon != std::string_view::npos;
       semicolon = value.find(';', semicolon + 1)) {
    std::string_view parameter = withoutBlanksAndTabs(value.substr(semicolon + 1));
    if (!startsWithKey(parameter, "charset=")) continue;
    std::string_view charset = parameter.substr(8);
    if (!charset.empty() && charset[0] == '"') charset.remove_prefix(1);
    charset = charset.substr(0, charset.find_first_of("; \t\""));
    bool valid = !charset.empty() && charset.size() <= 40;
    for (char c : charset) {
      bool letterOrDigit =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      valid = valid && (letterOrDigit || c == '-' || c == '_' || c == '.' || c == '+');
    }
    if (!valid || isToken(charset, "us-ascii")) return {};
    return charset;
  }
  return {};
}

// The two fields whose last line, with its folds, says how the body is to
// be read.
enum class Field { other, contentType, transferEncoding };

struct BodyFields {
  Field last = Field::other;  // the field that the line before began or continued
  bool haveContentType = false;
  std::string contentType;  // the value, folds joined
  std::string transferEncoding;
};

// A field's value grows with its folds, up to a string's length: a value
// longer than that says nothing more that is looked for.
void addToValue(std::string& value, std::string_view more) {
  size_t room = kMaxStringLength - std::min<size_t>(value.size(), kMaxStringLength);
  value.append(more.substr(0, std::min(room, more.size())));
}

void noteBodyField(BodyFields& fields, std::string_view line) {
  if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
    if (fields.last == Field::contentType) addToValue(fields.contentType, line);
    if (fields.last == Field::transferEncoding) addToValue(fields.transferEncoding, line);
    return;
  }
  fields.last = Field::other;
  if (startsWithKey(line, kContentTypeKey)) {
    fields.last = Field::contentType;
    fields.haveContentType = true;
    fields.contentType.clear();
    addToValue(fields.contentType, line.substr(kContentTypeKey.size()));
  } else if (startsWithKey(line, kTransferEncodingKey)) {
    fields.last = Field::transferEncoding;
    fields.transferEncoding.clear();
    addToValue(fields.transferEncoding, line.substr(kTransferEncodingKey.size()));
  }
}

// A body in base64 or quoted-printable is read decoded, when it is text:
// the digest's last Content-Type line is absent or names a text type.
BodyEncoding bodyEncoding(const BodyFields& fields) {
  if (fields.haveContentType && !startsWithKey(withoutBlanksAndTabs(fields.contentType), "text/")) {
    return BodyEncoding::none;
  }
  std::string_view token = leadingToken(fields.transferEncoding);
  if (isToken(token, "base64")) return BodyEncoding::base64;
  if (isToken(token, "quoted-printable")) return BodyEncoding::quotedPrintable;
  return BodyEncoding::none;
}

}  // namespace

void copyDigestHeader(ConversionState& state, TextInput& input, TextOutput& output) {
  BodyFields fields;
  for (;;) {
    state.headerLine = input.readLine();
    std::string& line = state.headerLine;
    if (trimRight(line).empty()) break;
    noteBodyField(fields, line);
    // "from" has no colon: a mailbox line "From ..." counts too.
    if (startsWithKey(line, "from")) state.digestFrom = trimLeft(midPart(line, 6));
    if (startsWithKey(line, "subject")) {
      state.digestSubject = trimLeft(midPart(line, 9));
      line = join({"Subject: Converted ", state.digestSubject});
    }
    if (startsWithKey(line, "content-type")) line = join({"X-Comments: ", line});
    if (startsWithKey(line, "to:")) state.listAddress = trimLeft(midPart(line, 4));
    // Lines that would lie about the converted message are made comments,
    // as Content-Type is: a transfer encoding that a multipart may not
    // have (any but these three), and the length of the digest, which the
    // converted message passes.
    if (startsWithKey(line, kTransferEncodingKey) &&
        !isIdentityEncoding(std::string_view(line).substr(kTransferEncodingKey.size()))) {
      line = join({"X-Comments: ", line});
    }
    if (startsWithKey(line, "content-length:") || startsWithKey(line, "lines:")) {
      line = join({"X-Comments: ", line});
    }
    writeHeaderLine(output, {}, line);
  }
  state.body.charset = charsetOf(fields.contentType);
  BodyEncoding encoding = bodyEncoding(fields);
  state.body.decoded = input.decodeRest(encoding);
  state.body.quotedPrintable = state.body.decoded && encoding == BodyEncoding::quotedPrintable;
}
