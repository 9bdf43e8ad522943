/*
 * Builds each answer as CGI header text followed, where asked for, by the body, and passes both to
 * a sink. A listed file's common header fields are composed first; a hand-off adds its own field
 * and stops there, while streaming settles the range, writes the matching status and lengths, and
 * then copies the file in blocks. The header has gone out before the file is read, so a failed
 * read can no longer change the status and is reported through the answer's `complete` flag
 * instead.
 */
#include "download/response.h"

#include <cstdio>
#include <vector>

#include "download/byte_range.h"
#include "shared/console/calendar.h"
#include "platform/ascii.h"
#include "shared/escape/escape.h"

namespace download {
namespace {

constexpr char kNotFoundBody[] = "Not found\n";
// 65536 bytes, so memory use stays the same however large the file is.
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

// The ASCII ranges are spelled out so that the locale has no say and bytes from 128 up get
// escaped. "/" stays to keep the path's components apart.
bool IsUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

// Copies the file's bytes after the header: exactly `length` of them from `first` on, or false.
bool StreamFile(const platform::ByteSink& out, platform::File& file, std::uint64_t first,
                std::uint64_t length) {
  std::vector<char> block(kStreamBlock);
  std::uint64_t at = first;
  const std::uint64_t end = first + length;
  while (at < end) {
    const std::uint64_t left = end - at;
    // The sizes are compared in 64 bits before the cast, so a large remainder is not cut short.
    // With full reads, 150000 bytes go out as 65536, 65536 and 18928; a short read only advances
    // `at` by what arrived.
    const std::size_t want = left < block.size() ? static_cast<std::size_t>(left) : block.size();
    const long got = file.ReadAt(block.data(), want, at);
    if (got <= 0) return false;  // the file shrank since it was measured
    out(std::string_view(block.data(), static_cast<std::size_t>(got)));
    at += static_cast<std::uint64_t>(got);
  }
  return true;
}

// The part a streamed answer sends. A client that holds another version than this one (If-Range
// with other bytes than our Last-Modified; we send no ETag, so an entity tag never matches) gets
// the whole file rather than a part of this version to splice into its own.
ByteRange RequestedRange(const FileRequest& request, std::string_view lastModified,
                         std::uint64_t size) {
  if (request.range.empty()) return {};
  // The dates are compared as text, not as moments, so even the same time written differently gets
  // the whole file.
  if (!request.ifRange.empty() && request.ifRange != lastModified) return {};
  return ParseByteRange(request.range, size);
}

FileAnswer StreamListedFile(const platform::ByteSink& out, const FileRequest& request,
                            const std::string& header, std::string_view lastModified,
                            platform::File& file, std::uint64_t size) {
  const ByteRange range = RequestedRange(request, lastModified, size);
  const std::string total = std::to_string(size);
  switch (range.kind) {
    // The common header is left out, as no part of the file is sent; the answer counts as complete
    // because it promises no bytes.
    case RangeKind::kUnsatisfiable:
      out("Status: 416 Range Not Satisfiable\r\nContent-Range: bytes */" + total +
          "\r\nContent-Length: 0\r\n\r\n");
      return {kStatusRangeNotSatisfiable, true};
    case RangeKind::kPart: {
      // Content-Range names the last byte inclusively: 500 bytes from 500 on in a file of 1000
      // give "bytes 500-999/1000". A part must hold at least one byte, or `last` would fall before
      // `first`.
      const std::uint64_t last = range.first + range.length - 1;
      out("Status: 206 Partial Content\r\n" + header +
          "Accept-Ranges: bytes\r\nContent-Range: bytes " + std::to_string(range.first) + "-" +
          std::to_string(last) + "/" + total + "\r\nContent-Length: " +
          std::to_string(range.length) + "\r\n\r\n");
      // For HEAD the test stops at `withBody`, so the file is not read and the answer counts as
      // complete.
      return {kStatusPartialContent,
              !request.withBody || StreamFile(out, file, range.first, range.length)};
    }
    case RangeKind::kWhole:
      break;
  }
  // No Status field is written here: under CGI its absence means 200.
  out(header + "Accept-Ranges: bytes\r\nContent-Length: " + total + "\r\n\r\n");
  return {kStatusOk, !request.withBody || StreamFile(out, file, 0, size)};
}

}  // namespace

// The result is reset before anything is parsed, so a value that is refused leaves plain streaming
// behind.
bool ParseHandoff(const char* value, Handoff& handoff) {
  handoff = Handoff{};
  const std::string_view text = value != nullptr ? value : "";
  constexpr std::string_view kAccel = "X-Accel-Redirect:";
  if (text.empty() || platform::EqualsNoCase(text, "stream")) return true;
  if (platform::EqualsNoCase(text, "X-Sendfile")) {
    handoff.kind = HandoffKind::kSendfile;
    return true;
  }
  // The strict size test keeps the index behind the colon in range, and the location must start
  // right there: a blank after the colon is refused.
  if (text.size() > kAccel.size() &&
      platform::EqualsNoCase(text.substr(0, kAccel.size()), kAccel) && text[kAccel.size()] == '/') {
    handoff.kind = HandoffKind::kAccelRedirect;
    handoff.internalPrefix = text.substr(kAccel.size());
    // "/files/" is kept as "/files", so that a host path starting with "/" follows without a
    // doubled slash; "/" alone becomes empty.
    while (!handoff.internalPrefix.empty() && handoff.internalPrefix.back() == '/') {
      handoff.internalPrefix.pop_back();
    }
    return true;
  }
  return false;
}

const char* ContentTypeFor(std::string_view name) {
  // Only the last extension counts, dot included: "a.tar.gz" is looked up as ".gz".
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    for (const MediaType& media : kMediaTypes) {
      if (platform::EqualsNoCase(name.substr(dot), media.extension)) return media.type;
    }
  }
  return "application/octet-stream";
}

// The names come from fixed English tables, as HTTP requires, whatever the locale. For 784111777,
// 9075 days and 31777 seconds are split off; the seconds give 08:49:37 and the day count leads to
// Sunday, 6 November 1994.
std::string HttpDate(std::int64_t epochSeconds) {
  static constexpr const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A negative moment would give negative remainders and spoil the time fields, so it is shown as
  // the start of 1970.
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
      // Without the cast a negative char would index before the table. Byte 0xC3 gives the digits
      // at 12 and 3, "%C3".
      const auto byte = static_cast<unsigned char>(c);
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 15];
    }
  }
  return escaped;
}

void WriteNotFound(const platform::ByteSink& out, bool withBody) {
  // sizeof counts the terminating null, hence the minus one. HEAD gets the same length as GET,
  // though no body follows.
  std::string answer =
      "Status: 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: " +
      std::to_string(sizeof kNotFoundBody - 1) + "\r\n\r\n";
  if (withBody) answer += kNotFoundBody;
  out(answer);
}

FileAnswer WriteListedFile(const platform::ByteSink& out, const Handoff& handoff,
                           const FileRequest& request, std::string_view name,
                           const std::string& hostPath, platform::File& file,
                           const platform::FileFacts& facts) {
  // This one string serves both as the field sent and as the value If-Range is checked against, so
  // a client that returns it unchanged matches.
  const std::string lastModified = HttpDate(facts.modifiedEpochSeconds);
  const std::string header = std::string("Content-Type: ") + ContentTypeFor(name) +
                             "\r\nX-Content-Type-Options: nosniff\r\nLast-Modified: " +
                             lastModified + "\r\n";
  HandoffKind kind = handoff.kind;
  // lighttpd refuses an X-Sendfile path that is not UTF-8; such a file is streamed instead.
  if (kind == HandoffKind::kSendfile && !escape::IsUtf8(hostPath)) kind = HandoffKind::kStream;
  switch (kind) {
    case HandoffKind::kSendfile:
      out(header + "X-Sendfile: " + EscapePath(hostPath) + "\r\n\r\n");
      return {};
    case HandoffKind::kAccelRedirect:
      // Only the host path is escaped; the prefix goes out as configured. "/files" and "/bbs/a
      // b.zip" give "/files/bbs/a%20b.zip".
      out(header + "X-Accel-Redirect: " + handoff.internalPrefix + EscapePath(hostPath) +
          "\r\n\r\n");
      return {};
    case HandoffKind::kStream:
      break;
  }
  return StreamListedFile(out, request, header, lastModified, file, facts.size);
}

}  // namespace download
