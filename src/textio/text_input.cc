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

// The longest line twice over and a block: after the rest of a line has
// moved to the front, many blocks fit behind it.
constexpr size_t kBufferSize = 2 * kLineLimit + kBlockSize;

// Room after the buffer so that the scan may look at 16 bytes at a time.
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
    close(Where::current());
  } catch (const BasicError&) {
  }
}

// Only a regular file is read, also through a link: a FIFO or a device
// would never end. It is looked at before it is opened, so that nothing
// else is ever opened, and again once it is open, since the name may have
// changed in between. It is read under a shared lock, so that no program
// that locks the file writes it meanwhile.
void TextInput::open(std::string_view name, Where where) {
  ResolvedName resolved = resolveName(name, NameUse::open, where);
  HostName host;
  if (int error = findHostName(resolved, host)) raise(error, where);
  if (!host.exists) raise(kFileNotFound, where);
  buffer_.reset(new (std::nothrow) char[kBufferSize + kScanPadding]());
  if (!buffer_) raise(kOutOfMemory, where);
  FileInfo info;
  if (int error = disk().stat(host.path, info)) raise(error, where);
  if (info.kind != FileKind::regular) raise(kPathFileAccessError, where);
  int handle;
  if (int error = disk().openRead(host.path, handle)) raise(error, where);
  int error = disk().handleInfo(handle, info);
  if (error == 0 && info.kind != FileKind::regular) error = kPathFileAccessError;
  if (error == 0) error = disk().lock(handle, /*exclusive=*/false);
  if (error) {
    disk().close(handle);
    raise(error, where);
  }
  handle_ = handle;
  identity_ = info;
  name_ = resolved.full();
  hostPath_ = host.path;
  count_ = position_ = 0;
  moreData_ = true;
  registerOpenFile(this);
}

bool TextInput::refill(size_t& start, size_t& kept, const Where& where) {
  if (position_ == count_) {
    if (count_ + kBlockSize > kBufferSize) {
      // Of what the buffer holds only the line gathered so far is needed.
      size_t length = kept - start;
      std::memmove(buffer_.get(), buffer_.get() + start, length);
      start = 0;
      kept = position_ = count_ = length;
    }
    size_t got = 0;
    if (int error = disk().read(handle_, buffer_.get() + count_, kBlockSize, got)) {
      raise(error, where);
    }
    count_ += got;
    if (got == 0) {
      moreData_ = false;
      return false;
    }
  }
  // At a Ctrl-Z, which stays unread.
  if (buffer_[position_] == kCtrlZ) {
    moreData_ = false;
    return false;
  }
  return true;
}

std::string_view TextInput::readLine(Where where) {
  // Most lines lie whole in the buffer and end at CR LF: no byte is moved.
  const char* from = buffer_.get() + position_;
  const char* end = buffer_.get() + count_;
  const char* p = findDecision(from, end);
  if (end - p >= 2 && *p == '\r') {
    position_ = (p - buffer_.get()) + (p[1] == '\n' ? 2 : 1);
    return {from, static_cast<size_t>(p - from)};
  }
  return gatherLine(where);
}

// The line is gathered in place from start to kept; the bytes from
// position_ on are still to be looked at. A dropped NUL leaves a gap, which
// the rest of the line is moved down to close.
std::string_view TextInput::gatherLine(const Where& where) {
  size_t start = position_, kept = position_;
  if (!haveByte(start, kept, where)) raise(kInputPastEnd, where);
  bool afterLineFeed = false;  // a CR right after an LF stays in the text
  while (haveByte(start, kept, where)) {
    const char* from = buffer_.get() + position_;
    const char* p = findDecision(from, buffer_.get() + count_);
    if (p != from) {  // a run of bytes that needs no decision
      size_t run = p - from;
      if (kept - start + run >= kLineLimit) raise(kIllegalFunctionCall, where);
      if (kept != position_) std::memmove(buffer_.get() + kept, from, run);
      kept += run;
      position_ += run;
      afterLineFeed = false;
      continue;
    }
    char c = buffer_[position_++];
    if (c == '\r' && !afterLineFeed) {
      size_t length = kept - start;
      if (haveByte(start, kept, where) && buffer_[position_] == '\n') ++position_;
      return {buffer_.get() + start, length};
    }
    if (c == '\0') continue;
    if (kept - start + 1 >= kLineLimit) raise(kIllegalFunctionCall, where);
    buffer_[kept++] = c;
    afterLineFeed = c == '\n';
  }
  return {buffer_.get() + start, kept - start};
}

void TextInput::close(Where) {
  if (handle_ < 0) return;
  disk().close(handle_);
  handle_ = -1;
  buffer_.reset();
  unregisterOpenFile(this);
}

// The check comes right before the removal; what another program does in
// that moment is not seen.
void TextInput::deleteAndClose(Where where) {
  if (handle_ < 0) raise(kFileNotFound, where);
  FileInfo named, converted;
  int error = disk().stat(hostPath_, named);
  if (error == 0) error = disk().handleInfo(handle_, converted);
  if (error == 0 && !sameFile(named, converted)) error = kFileNotFound;
  if (error == 0 && named.readOnly) error = kPathFileAccessError;
  if (error == 0) error = disk().remove(hostPath_);
  close(where);
  if (error) raise(error, where);
}
