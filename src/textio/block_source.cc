#include "textio/block_source.h"

#include "dosrt/streams.h"
#include "textio/text_output.h"

void BlockSource::start(bool filterMessage) {
  sourceEnded_ = keeping_ = keptAll_ = lineFeedEnds_ = false;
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

void BlockSource::readFilterBlock(char* to, size_t size, size_t& got, const Where& where) {
  got = 0;
  if (replayed_ < kept_.size()) {
    got = kept_.copy(to, size, replayed_);
    replayed_ += got;
    if (replayed_ == kept_.size()) std::string().swap(kept_);
    return;
  }
  if (keeping_ && kept_.size() >= kLookAheadLimit) {
    keptAll_ = true;
    return;
  }
  if (sourceEnded_) return;
  int error =
      fromStandardInput_ ? streams().readInput(to, size, got) : disk_->read(handle_, to, size, got);
  if (error) raise(error, where);
  if (got == 0) sourceEnded_ = true;
  if (keeping_) {
    kept_.append(to, got);
    replayed_ = kept_.size();  // nothing of it to give again until rewind
  }
  if (detectLineEnds_) noteLineEnds(to, got);
}

void BlockSource::noteLineEnds(const char* bytes, size_t size) {
  for (const char* p = bytes; p != bytes + size; ++p) {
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
