// The fixture of the unit tests that run on an in-memory disk.
#pragma once

#include <gtest/gtest.h>

#include "dosrt/basic_error.h"
#include "fake_disk.h"
#include "fake_streams.h"

// The error number an operation raises, 0 when it raises none.
template <typename F>
int errorOf(F&& operation) {
  try {
    operation();
  } catch (const BasicError& e) {
    return e.number;
  }
  return 0;
}

// A test whose file services are a fresh FakeDisk, taken away after it.
class FakeDiskTest : public ::testing::Test {
 protected:
  void SetUp() override { useDisk(&fake); }
  void TearDown() override { useDisk(nullptr); }
  FakeDisk fake;
};

// The same with standard streams in memory too, for a filter's message.
class FakeStreamsTest : public FakeDiskTest {
 protected:
  void SetUp() override {
    FakeDiskTest::SetUp();
    useStreams(&streams);
  }
  void TearDown() override {
    useStreams(nullptr);
    FakeDiskTest::TearDown();
  }
  FakeStreams streams;
};
