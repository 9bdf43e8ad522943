#include "download/response.h"

#include <cstdio>
#include <vector>

#include "shared/console/calendar.h"
#include "platform/ascii.h"
#include "shared/escape/escape.h"

namespace download {
namespace {

constexpr char kNotFoundBody[] = "Not found\n";
constexpr std::size_t kStreamBlock = 1 << 16;

struct MediaType {
  const char* extension;
  const char* type;
};

constexpr MediaType kMediaTypes[] = {
    {".zip", "application/zip"},
    {".arj", "application/x-arj"},
    {".lzh", "application/x-lzh-compressed"},
    {".rar", "application/vnd.rar"},
    {".7z", "application/x-7z-compressed"},
    {".gz", "application/gzip"},
    {".tar", "application/x-tar"},
    {".txt", "text/plain"},
    {".nfo", "text/plain"},
    {".diz", "text/plain"},
    {".gif", "image/gif"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
    {".pdf", "application/pdf"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/wav"},
    {".mid", "audio/midi"},
};

bool IsUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

// Copies the file's bytes after the header: exactly `size` of them, or false.
bool StreamFile(const platform::ByteSink& out, platform::File& file, std::uint64_t size) {
  std::vector<char> block(kStreamBlock);
  std::uint64_t left = size;
  while (left > 0) {
    const std::size_t want = left < block.size() ? static_cast<std::size_t>(left) : block.size();
    const long got = file.Read(block.data(), want);
    if (got <= 0) return false;  // the file shrank since it was measured
    out(std::string_view(block.data(), static_cast<std::size_t>(got)));
    left -= static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace

bool ParseHandoff(const char* value, Handoff& handoff) {
  handoff = Handoff{};
  const std::string_view text = value != nullptr ? value : "";
  constexpr std::string_view kAccel = "X-Accel-Redirect:";
  if (text.empty() || platform::EqualsNoCase(text, "stream")) return true;
  if (platform::EqualsNoCase(text, "X-Sendfile")) {
    handoff.kind = HandoffKind::kSendfile;
    return true;
  }
  if (text.size() > kAccel.size() &&
      platform::EqualsNoCase(text.substr(0, kAccel.size()), kAccel) && text[kAccel.size()] == '/') {
    handoff.kind = HandoffKind::kAccelRedirect;
    handoff.internalPrefix = text.substr(kAccel.size());
    while (!handoff.internalPrefix.empty() && handoff.internalPrefix.back() == '/') {
      handoff.internalPrefix.pop_back();
    }
    return true;
  }
  return false;
}

const char* ContentTypeFor(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    for (const MediaType& media : kMediaTypes) {
      if (platform::EqualsNoCase(name.substr(dot), media.extension)) return media.type;
    }
  }
  return "application/octet-stream";
}

std::string HttpDate(std::int64_t epochSeconds) {
  static constexpr const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (epochSeconds < 0) epochSeconds = 0;
  const std::int64_t days = epochSeconds / 86400;
  const std::int64_t seconds = epochSeconds % 86400;
  // Day 1 (1 January of year 1) was a Monday.
  const console::DayNumber day = console::DateToDayNumber(1970, 1, 1) +
                                 static_cast<console::DayNumber>(days);
  const console::CalendarDate date = console::DayNumberToDate(day);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02u %s %04u %02u:%02u:%02u GMT", kDays[(day - 1) % 7],
                date.day, kMonths[(date.month - 1) % 12], date.year,
                static_cast<unsigned>(seconds / 3600), static_cast<unsigned>(seconds / 60 % 60),
                static_cast<unsigned>(seconds % 60));
  return text;
}

std::string EscapePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (char c : path) {
    if (IsUnreserved(c)) {
      escaped += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 15];
    }
  }
  return escaped;
}

void WriteNotFound(const platform::ByteSink& out, bool withBody) {
  std::string answer =
      "Status: 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: " +
      std::to_string(sizeof kNotFoundBody - 1) + "\r\n\r\n";
  if (withBody) answer += kNotFoundBody;
  out(answer);
}

bool WriteListedFile(const platform::ByteSink& out, const Handoff& handoff, bool withBody,
                     std::string_view name, const std::string& hostPath, platform::File& file,
                     const platform::FileFacts& facts) {
  std::string header = std::string("Content-Type: ") + ContentTypeFor(name) +
                       "\r\nX-Content-Type-Options: nosniff\r\nLast-Modified: " +
                       HttpDate(facts.modifiedEpochSeconds) + "\r\n";
  HandoffKind kind = handoff.kind;
  // lighttpd refuses an X-Sendfile path that is not UTF-8; such a file is streamed instead.
  if (kind == HandoffKind::kSendfile && !escape::IsUtf8(hostPath)) kind = HandoffKind::kStream;
  switch (kind) {
    case HandoffKind::kSendfile:
      out(header + "X-Sendfile: " + EscapePath(hostPath) + "\r\n\r\n");
      return true;
    case HandoffKind::kAccelRedirect:
      out(header + "X-Accel-Redirect: " + handoff.internalPrefix + EscapePath(hostPath) +
          "\r\n\r\n");
      return true;
    case HandoffKind::kStream:
      break;
  }
  header += "Content-Length: " + std::to_string(facts.size) + "\r\n\r\n";
  out(header);
  return !withBody || StreamFile(out, file, facts.size);
}

}  // namespace download
