// The answers of the download program, as CGI responses: a listed file handed to the web server
// in front (X-Sendfile, X-Accel-Redirect) or streamed, whole or the one range a request asks for,
// and one short "not found" for everything else. No answer names a host path but a hand-off
// header, which the server takes out.
//
// Results: ParseHandoff answers true or false; WriteListedFile gives the answer's status and
// whether the file could be read; an output that fails keeps its own failure, as every
// platform::ByteSink does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace download {

// HTTP statuses of the answers.
inline constexpr int kStatusOk = 200;
inline constexpr int kStatusPartialContent = 206;
inline constexpr int kStatusNotFound = 404;
inline constexpr int kStatusRangeNotSatisfiable = 416;
inline constexpr int kStatusUnavailable = 503;

// Who sends a listed file's bytes: the web server in front, told by a header, or the program.
enum class HandoffKind { kStream, kSendfile, kAccelRedirect };

struct Handoff {
  HandoffKind kind = HandoffKind::kStream;
  std::string internalPrefix;  // kAccelRedirect: the server's internal location for host paths
};

// Reads the hand-off setting (LISTORA_HANDOFF): "X-Sendfile", "X-Accel-Redirect:/LOCATION" or
// "stream", in any letter case. Absent or empty means stream; false for any other value (the
// caller streams then, and says so).
[[nodiscard]] bool ParseHandoff(const char* value, Handoff& handoff);

// The media type for a file name, by its extension, from a small table of what BBS areas hold;
// application/octet-stream for every other name. Markup (.htm, .html, .svg, .xml) is served as
// octet-stream on purpose: an upload must not run as a page of this site.
const char* ContentTypeFor(std::string_view name);

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") of a moment in seconds since 1970 (UTC).
std::string HttpDate(std::int64_t epochSeconds);

// Every byte but an unreserved one (letters, digits, "-._~") and "/" as "%XX": a host path as a
// hand-off header carries it, for the server to decode.
std::string EscapePath(std::string_view path);

// Writes the whole "not found" answer: status 404 and a one-line plain-text body.
void WriteNotFound(const platform::ByteSink& out, bool withBody);

// What a request asks of a listed file besides its address.
struct FileRequest {
  bool withBody = true;      // false for HEAD: the same header, no bytes
  std::string_view range;    // HTTP_RANGE, empty when the request has none
  std::string_view ifRange;  // HTTP_IF_RANGE, empty when the request has none
};

// What WriteListedFile answered.
struct FileAnswer {
  int status = kStatusOk;
  bool complete = true;  // false when the file could not be read as far as the header promised
};

// Writes the answer for an open listed file, with Content-Type from `name` and Last-Modified from
// `facts`; `hostPath` is the file as the server opens it. Handed off, it is the header alone, and
// the server answers a Range. Streamed, Content-Length is always sent, and a Range of one part
// (byte_range.h) is answered 206 with that part, or 416 when it names no byte of the file; an
// If-Range other than the Last-Modified sent, and every Range the parser does not take, get the
// whole file, 200. A hand-off that cannot carry the path (X-Sendfile takes UTF-8 only) streams.
[[nodiscard]] FileAnswer WriteListedFile(const platform::ByteSink& out, const Handoff& handoff,
                                         const FileRequest& request, std::string_view name,
                                         const std::string& hostPath, platform::File& file,
                                         const platform::FileFacts& facts);

}  // namespace download
