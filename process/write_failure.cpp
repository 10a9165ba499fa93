#include "process/write_failure.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "process/write_failure_internal.hpp"

namespace process {
namespace {

// The views point at string literals, which last for the whole run, so a row's text can be handed
// out without a copy.
struct KnownFailure {
  int number;
  std::string_view name;
  std::string_view words;
};

// What a write, a gathering write or the wait for room can answer, in the words of Linux's C
// library, which the other systems' answers are mapped onto. Only numbers that the C++ library
// defines everywhere are held, so the one table builds on every system.
consteval auto knownFailures() {
  return std::array{
      KnownFailure{EPIPE, "EPIPE", "Broken pipe"},
      KnownFailure{ENOSPC, "ENOSPC", "No space left on device"},
      KnownFailure{EIO, "EIO", "Input/output error"},
      KnownFailure{EBADF, "EBADF", "Bad file descriptor"},
      KnownFailure{EAGAIN, "EAGAIN", "Resource temporarily unavailable"},
      KnownFailure{EINTR, "EINTR", "Interrupted system call"},
      KnownFailure{EINVAL, "EINVAL", "Invalid argument"},
      KnownFailure{EFAULT, "EFAULT", "Bad address"},
      KnownFailure{EFBIG, "EFBIG", "File too large"},
      KnownFailure{EPERM, "EPERM", "Operation not permitted"},
      KnownFailure{EACCES, "EACCES", "Permission denied"},
      KnownFailure{EROFS, "EROFS", "Read-only file system"},
      KnownFailure{ENOMEM, "ENOMEM", "Cannot allocate memory"},
      KnownFailure{ENXIO, "ENXIO", "No such device or address"},
      KnownFailure{ENODEV, "ENODEV", "No such device"},
      KnownFailure{EOVERFLOW, "EOVERFLOW", "Value too large for defined data type"},
      KnownFailure{ENOLINK, "ENOLINK", "Link has been severed"},
      KnownFailure{EDESTADDRREQ, "EDESTADDRREQ", "Destination address required"},
      KnownFailure{ECONNRESET, "ECONNRESET", "Connection reset by peer"},
      KnownFailure{ECONNABORTED, "ECONNABORTED", "Software caused connection abort"},
      KnownFailure{ECONNREFUSED, "ECONNREFUSED", "Connection refused"},
      KnownFailure{ENOTCONN, "ENOTCONN", "Transport endpoint is not connected"},
      KnownFailure{ENOTSOCK, "ENOTSOCK", "Socket operation on non-socket"},
      KnownFailure{ENOBUFS, "ENOBUFS", "No buffer space available"},
      KnownFailure{EMSGSIZE, "EMSGSIZE", "Message too long"},
      KnownFailure{EOPNOTSUPP, "EOPNOTSUPP", "Operation not supported"},
      KnownFailure{ETIMEDOUT, "ETIMEDOUT", "Connection timed out"},
      KnownFailure{ENETDOWN, "ENETDOWN", "Network is down"},
      KnownFailure{ENETUNREACH, "ENETUNREACH", "Network is unreachable"},
      KnownFailure{EHOSTUNREACH, "EHOSTUNREACH", "No route to host"},
  };
}

// The table as the program keeps it: every name and every words in one string, and each failure as
// offsets into it. A view holds a pointer, which a position-independent binary relocates at every
// start, two a failure; an offset needs nothing at start.
struct Span {
  std::uint16_t at;
  std::uint16_t size;
};

struct Entry {
  int number;
  Span name;
  Span words;
};

constexpr std::size_t kTextSize = [] {
  std::size_t size = 0;
  for (const KnownFailure& known : knownFailures()) {
    size += known.name.size() + known.words.size();
  }
  return size;
}();
static_assert(kTextSize <= UINT16_MAX, "every offset fits a span");

struct Packed {
  std::array<char, kTextSize> text{};
  std::array<Entry, knownFailures().size()> entries{};
};

constexpr Packed kPacked = [] {
  Packed packed;
  std::size_t used = 0;
  const auto keep = [&](std::string_view piece) {
    const Span span{.at = static_cast<std::uint16_t>(used),
                    .size = static_cast<std::uint16_t>(piece.size())};
    for (const char c : piece) {
      packed.text[used++] = c;
    }
    return span;
  };
  std::size_t next = 0;
  for (const KnownFailure& known : knownFailures()) {
    const Span name = keep(known.name);
    packed.entries[next++] =
        Entry{.number = known.number, .name = name, .words = keep(known.words)};
  }
  return packed;
}();

std::string_view textOf(Span span) {
  return {kPacked.text.data() + span.at, span.size};
}

const Entry* find(int errorNumber) {
  for (const Entry& known : kPacked.entries) {
    if (known.number == errorNumber) {
      return &known;
    }
  }
  return nullptr;
}

}  // namespace

std::string describeWriteFailure(int errorNumber) {
  if (const Entry* known = find(errorNumber)) {
    return std::string(textOf(known->words));
  }
  return unlistedWriteFailure(errorNumber);
}

std::string_view writeFailureName(int errorNumber) {
  const Entry* known = find(errorNumber);
  return known != nullptr ? textOf(known->name) : std::string_view{};
}

}  // namespace process
