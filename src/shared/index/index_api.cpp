// The programs' index interface over the engine.
#include "shared/index/index_api.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace btindex {

namespace {

// Search keys are terminated strings; one longer than any key compares by its first 32767 bytes.
std::int16_t SearchLength(const char* key) {
  std::size_t length = std::strlen(key);
  return static_cast<std::int16_t>(length > 32767 ? 32767 : length);
}

}  // namespace

std::int16_t IndexCacheBuffers() {
  int megabytes = kIndexCacheMegabytes;
  if (const char* setting = platform::GetEnvironment("LISTORA_INDEX_CACHE")) {
    char* end = nullptr;
    long wanted = std::strtol(setting, &end, 10);
    // A value that is not a whole number in range keeps the default rather than failing a run.
    if (end != setting && *end == '\0' && wanted >= 1 && wanted <= kIndexMaxCacheMegabytes) {
      megabytes = static_cast<int>(wanted);
    }
  }
  return static_cast<std::int16_t>(megabytes * (1024 * 1024 / kIndexBlockSize));
}

std::size_t IndexSortMemory() {
  return static_cast<std::size_t>(IndexCacheBuffers()) * static_cast<std::size_t>(kIndexBlockSize);
}

int IndexStartup() {
  return BtInit(IndexCacheBuffers(), kIndexBlockSize) == 1 ? kIndexDone : kIndexFailed;
}

int IndexShutdown() { return BtTerminate(); }

IndexHandle* IndexCreate(const char* name) { return BtCreate(name, nullptr, kIndexBlockSize); }

IndexHandle* IndexOpen(const char* name) { return BtOpen(name, nullptr); }

int IndexClose(IndexHandle* handle) { return BtClose(handle); }

int IndexAdd(IndexHandle* handle, const char* key, std::int16_t length, std::int32_t value) {
  return BtInsert(handle, key, length, value, true) == 1 ? kIndexDone : kIndexFailed;
}

int IndexFind(IndexHandle* handle, const char* key, std::int32_t* value) {
  switch (BtFind(handle, key, SearchLength(key), value)) {
    case kBtFound:
      return kIndexFound;
    case kBtGreater:
      return kIndexAtGreater;
    case kBtEnd:
      return kIndexNone;
    default:
      return kIndexError;
  }
}

int IndexFindEntry(IndexHandle* handle, const char* key, std::int32_t* value) {
  return BtFindEntry(handle, key, SearchLength(key), value) == kBtFound ? kIndexDone : kIndexFailed;
}

int IndexNext(IndexHandle* handle, std::int32_t* value) {
  return BtNext(handle, value) == kBtOk ? kIndexDone : kIndexFailed;
}

int IndexGetKey(IndexHandle* handle, char* buffer, std::int16_t capacity) {
  std::int16_t length = 0;
  if (BtReadKey(handle, buffer, capacity, &length) != kBtOk) return kIndexFailed;
  if (length > capacity) return kIndexFailed;
  buffer[length] = '\0';
  return kIndexDone;
}

int IndexLeafRest(IndexHandle* handle, std::int16_t* count, char* buffer,
                  std::int16_t capacity) {
  std::int16_t length = 0;
  if (BtLeafRest(handle, count, buffer, capacity, &length) != kBtOk) return kIndexFailed;
  if (length > capacity) return kIndexFailed;
  buffer[length] = '\0';
  return kIndexDone;
}

int IndexNextLeaf(IndexHandle* handle, std::int32_t* value) {
  return BtNextLeaf(handle, value) == kBtOk ? kIndexDone : kIndexFailed;
}

int IndexReadRun(IndexHandle* handle, const char* key, std::int32_t* values, int capacity,
                 int* count, std::int32_t* value, bool* sameKey) {
  switch (BtReadRun(handle, key, SearchLength(key), values, capacity, count, value, sameKey)) {
    case kBtOk: return kIndexDone;
    case kBtEnd: return *count > 0 ? kIndexRunAtEnd : kIndexFailed;
    default: *count = 0; return kIndexFailed;
  }
}

int IndexSavePosition(IndexHandle* handle) {
  return BtSavePosition(handle) == kBtOk ? kIndexDone : kIndexFailed;
}

int IndexRestorePosition(IndexHandle* handle, std::int32_t* value) {
  return BtRestorePosition(handle, value) == kBtOk ? kIndexDone : kIndexFailed;
}

int IndexCompareKeys(const char* key1, std::int16_t length1, const char* key2,
                     std::int16_t length2) {
  return BtDefaultCompare(key1, length1, key2, length2);
}

}  // namespace btindex
