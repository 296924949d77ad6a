/*
 * Gives a reader its blocks, first from the bytes a look ahead kept, then from the file or
 * standard input. The kept bytes stay in one string with an index of how many were given again, so
 * a rewind only resets the index. start clears this state but not an open handle, which close
 * gives up.
 */
#include "textio/block_source.h"

#include <algorithm>

#include "dosrt/streams.h"
#include "textio/text_output.h"

void BlockSource::start(bool filterMessage) {
  sourceEnded_ = gaveAnyByte_ = keeping_ = keptAll_ = lineFeedEnds_ = false;
  lineEndFollower_ = nullptr;
  filterMessage_ = detectLineEnds_ = filterMessage;
  kept_.clear();
  replayed_ = 0;
}

void BlockSource::close() {
  if (handle_ >= 0) disk().close(handle_);
  handle_ = -1;
  fromStandardInput_ = false;
}

void BlockSource::stopKeeping() {
  keeping_ = false;
  // Bytes still to be given again stay until readAsItCame reaches their end; swap frees the
  // storage, which clear need not do.
  if (replayed_ == kept_.size()) std::string().swap(kept_);
}

int BlockSource::readAsItCame(char* to, size_t size, size_t& got) {
  got = 0;
  // Kept and new bytes never share a block: 700 kept bytes read by 512 give 512, then 188.
  if (replayed_ < kept_.size()) {
    got = kept_.copy(to, size, replayed_);
    replayed_ += got;
    if (replayed_ == kept_.size() && !keeping_) std::string().swap(kept_);
    return 0;
  }
  if (keeping_) {
    // No read takes the kept bytes past their limit, so where a look or a
    // hold stops does not hang on the sizes the reads happened to give.
    if (kept_.size() >= kKeptLimit) {
      // Looks like an end to the caller, but sourceEnded_ stays false, so reading goes on after
      // rewind.
      keptAll_ = true;
      return 0;
    }
    size = std::min(size, kKeptLimit - kept_.size());
  }
  if (sourceEnded_) return 0;
  int error =
      fromStandardInput_ ? streams().readInput(to, size, got) : disk_->read(handle_, to, size, got);
  if (error) return error;
  if (got == 0) sourceEnded_ = true;
  gaveAnyByte_ = gaveAnyByte_ || got > 0;
  if (keeping_) {
    kept_.append(to, got);
    replayed_ = kept_.size();  // nothing of it to give again until rewind
  }
  return 0;
}

void BlockSource::noteLineEnds(const char* bytes, size_t size) {
  for (const char* p = bytes; p != bytes + size; ++p) {
    // A CR decides without its next byte, so a CR LF split between blocks makes no difference.
    if (*p == '\r' || *p == '\n' || *p == kCtrlZ) {
      lineFeedEnds_ = *p == '\n';
      detectLineEnds_ = false;
      if (lineEndFollower_) lineEndFollower_->endLinesWithLineFeed(lineFeedEnds_);
      return;
    }
  }
}

void BlockSource::passLineEndsTo(TextOutput* output) {
  lineEndFollower_ = output;
  if (output) output->endLinesWithLineFeed(lineFeedEnds_);
}
