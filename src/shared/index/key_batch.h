// Index entries collected in memory and entered in index order, a batch at a time. Entered in the
// order the file base yields them, the keys of a large base land on random nodes of an index far
// larger than the engine's cache, and nearly every entry costs a block read and a block write;
// sorted, a batch walks the index once from the first node to the last.
//
// Results: the batch reports one thing, Failed(): whether the index refused an entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "shared/index/index_api.h"

namespace btindex {

// Entries of one batch: with their keys (at most 20 bytes each, 7 on average) a batch stays well
// under the generator's memory budget.
inline constexpr std::size_t kKeyBatchEntries = 1u << 20;

class KeyBatch {
 public:
  explicit KeyBatch(IndexHandle* index, std::size_t capacity = kKeyBatchEntries)
      : index_(index), capacity_(capacity) {}
  KeyBatch(const KeyBatch&) = delete;
  KeyBatch& operator=(const KeyBatch&) = delete;
  ~KeyBatch() { Flush(); }

  // Keeps the entry for the next flush; a batch of `capacity` entries is flushed first.
  void Add(std::string_view key, std::int32_t value);
  // Enters every kept entry in index order (keys as the index compares them, then values), each
  // (key, value) once, and empties the batch. Once an entry could not be entered, none is.
  void Flush();
  // True once the index refused an entry for any reason but holding it already, a block that
  // could not be written for instance: the index is incomplete and must not be put in place.
  bool Failed() const { return failed_; }

 private:
  // Sorts the kept entries and enters each (key, value) once, up to the first refusal.
  void EnterInIndexOrder();

  struct Entry {
    std::uint64_t prefix;  // the first 8 bytes of the key as the index compares them, 0-padded
    std::uint32_t offset;  // of the key in keys_
    std::uint16_t length;
    std::int32_t value;
  };

  IndexHandle* index_;
  std::size_t capacity_;
  std::vector<char> keys_;
  std::vector<Entry> entries_;
  bool failed_ = false;
};

}  // namespace btindex
