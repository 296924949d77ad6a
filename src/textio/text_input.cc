#include "textio/text_input.h"

#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textio/dos_names.h"
#include "textio/host_names.h"

namespace {

// Room after the block so that the scan may look at 16 bytes at a time.
constexpr size_t kScanPadding = 16;

// The first byte from p on that is CR, LF, NUL or Ctrl-Z, else end. The
// buffer holds kScanPadding bytes past end, whatever their value.
const char* findDecision(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128(), ctrlZ = _mm_set1_epi8(kCtrlZ);
  for (; p < end; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, ctrlZ)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) {
      const char* hit = p + __builtin_ctz(mask);
      return hit < end ? hit : end;
    }
  }
  return end;
#else
  while (p != end && *p != '\r' && *p != '\n' && *p != '\0' && *p != kCtrlZ) ++p;
  return p;
#endif
}

}  // namespace

TextInput::~TextInput() {
  // A failure unwinds past the run's files: they are closed on the way, their
  // buffered bytes written out first.
  try {
    closeFile(Where::current());
  } catch (const BasicError&) {
  }
}

void TextInput::open(std::string_view name, Where where) {
  ResolvedName resolved = resolveName(name, NameUse::open, where);
  HostName host;
  if (int error = findHostName(resolved, host)) raise(error, where);
  if (!host.exists) raise(kFileNotFound, where);
  buffer_.reset(new (std::nothrow) char[kBlockSize + kScanPadding]());
  if (!buffer_) raise(kOutOfMemory, where);
  int handle;
  if (int error = disk().openRead(host.path, handle)) raise(error, where);
  FileInfo info;
  int error = disk().handleInfo(handle, info);
  if (error == 0 && info.isDirectory) error = kPathFileAccessError;
  if (error) {
    disk().close(handle);
    raise(error, where);
  }
  handle_ = handle;
  identity_ = info;
  name_ = resolved.full();
  count_ = position_ = 0;
  moreData_ = true;
  registerOpenFile(this);
}

bool TextInput::refill(const Where& where) {
  if (position_ == count_) {
    size_t got = 0;
    if (int error = disk().read(handle_, buffer_.get(), kBlockSize, got)) raise(error, where);
    count_ = got;
    position_ = 0;
  }
  // At the end of the file, or at a Ctrl-Z, which stays unread.
  if (count_ == 0 || buffer_[position_] == kCtrlZ) {
    moreData_ = false;
    return false;
  }
  return true;
}

std::string TextInput::readLine(Where where) {
  std::string line;
  readLine(line, where);
  return line;
}

void TextInput::readLine(std::string& line, Where where) {
  if (!haveByte(where)) raise(kInputPastEnd, where);
  line.clear();
  bool afterLineFeed = false;  // a CR right after an LF stays in the text
  while (haveByte(where)) {
    // Copy the run of bytes that needs no decision in one step.
    const char* start = buffer_.get() + position_;
    const char* end = buffer_.get() + count_;
    const char* p = findDecision(start, end);
    if (p != start) {
      if (line.size() + (p - start) >= kLineLimit) raise(kIllegalFunctionCall, where);
      line.append(start, p);
      afterLineFeed = false;
      position_ += p - start;
      if (p == end || *p == kCtrlZ) continue;
    }
    char c = buffer_[position_++];
    if (c == '\r' && !afterLineFeed) {
      if (haveByte(where) && buffer_[position_] == '\n') ++position_;
      return;
    }
    if (c == '\0') continue;
    if (line.size() + 1 >= kLineLimit) raise(kIllegalFunctionCall, where);
    line += c;
    afterLineFeed = c == '\n';
  }
}

void TextInput::closeFile(const Where&) {
  if (handle_ < 0) return;
  disk().close(handle_);
  handle_ = -1;
  buffer_.reset();
  unregisterOpenFile(this);
}
