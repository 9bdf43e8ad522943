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
  // The clamp comes before the cast because a 40000-byte key would otherwise wrap to -25536.
  return static_cast<std::int16_t>(length > 32767 ? 32767 : length);
}

}  // namespace

std::int16_t IndexCacheBuffers() {
  int megabytes = kIndexCacheMegabytes;
  if (const char* setting = platform::GetEnvironment("LISTORA_INDEX_CACHE")) {
    char* end = nullptr;
    // strtol stops at the first character it can't use, so "64MB" leaves end on the M and is
    // refused, and an empty setting leaves end at its start. A number too big for long comes back
    // as the type's limit, which the range test refuses.
    long wanted = std::strtol(setting, &end, 10);
    // A value that is not a whole number in range keeps the default rather than failing a run.
    if (end != setting && *end == '\0' && wanted >= 1 && wanted <= kIndexMaxCacheMegabytes) {
      megabytes = static_cast<int>(wanted);
    }
  }
  // Each megabyte is 256 blocks of 4096 bytes: the default 16 gives 4096 buffers and the maximum
  // 127 gives 32512. 128 would give 32768, one more than the result type holds.
  return static_cast<std::int16_t>(megabytes * (1024 * 1024 / kIndexBlockSize));
}

std::size_t IndexSortMemory() {
  return static_cast<std::size_t>(IndexCacheBuffers()) * static_cast<std::size_t>(kIndexBlockSize);
}

Result IndexStartup(Engine& engine) { return BtInit(engine, IndexCacheBuffers(), kIndexBlockSize); }

Result IndexEnsureRunning(Engine& engine) {
  return BtBufferSize(engine) != 0 ? Result::kOk : IndexStartup(engine);
}

Result IndexShutdown(Engine& engine) { return BtTerminate(engine); }

IndexHandle* IndexCreate(Engine& engine, platform::FolderNames& names, const char* name) {
  return BtCreate(engine, names, name, nullptr, kIndexBlockSize);
}

IndexHandle* IndexOpen(Engine& engine, platform::FolderNames& names, const char* name) {
  return BtOpen(engine, names, name, nullptr);
}

Result IndexClose(Engine& engine, IndexHandle* handle) { return BtClose(engine, handle); }

Result IndexAdd(Engine& engine, IndexHandle* handle, const char* key, std::int16_t length,
                std::int32_t value) {
  return BtInsert(engine, handle, key, length, value, true);
}

Result IndexFind(Engine& engine, IndexHandle* handle, const char* key, std::int32_t* value) {
  return BtFind(engine, handle, key, SearchLength(key), value);
}

Result IndexFindEntry(Engine& engine, IndexHandle* handle, const char* key, std::int32_t* value) {
  return BtFindEntry(engine, handle, key, SearchLength(key), value);
}

Result IndexNext(Engine& engine, IndexHandle* handle, std::int32_t* value) {
  return BtNext(engine, handle, value);
}

Result IndexGetKey(Engine& engine, IndexHandle* handle, char* buffer, std::int16_t capacity) {
  std::int16_t length = 0;
  const Result read = BtReadKey(engine, handle, buffer, capacity, &length);
  if (read != Result::kOk) return read;
  if (length > capacity) return Result::kFailed;
  buffer[length] = '\0';
  return Result::kOk;
}

Result IndexLeafRest(Engine& engine, IndexHandle* handle, std::int16_t* count, char* buffer,
                     std::int16_t capacity) {
  std::int16_t length = 0;
  const Result read = BtLeafRest(engine, handle, count, buffer, capacity, &length);
  if (read != Result::kOk) return read;
  if (length > capacity) return Result::kFailed;
  buffer[length] = '\0';
  return Result::kOk;
}

Result IndexNextLeaf(Engine& engine, IndexHandle* handle, std::int32_t* value) {
  return BtNextLeaf(engine, handle, value);
}

Result IndexReadRun(Engine& engine, IndexHandle* handle, const char* key, std::int32_t* values,
                    int capacity, int* count, std::int32_t* value, bool* sameKey) {
  const Result read =
      BtReadRun(engine, handle, key, SearchLength(key), values, capacity, count, value, sameKey);
  // What was copied before a step failed is no run the caller may take.
  if (read != Result::kOk && read != Result::kEnd) *count = 0;
  return read;
}

Result IndexSavePosition(Engine& engine, IndexHandle* handle) {
  return BtSavePosition(engine, handle);
}

Result IndexRestorePosition(Engine& engine, IndexHandle* handle, std::int32_t* value) {
  return BtRestorePosition(engine, handle, value);
}

int IndexCompareKeys(const char* key1, std::int16_t length1, const char* key2,
                     std::int16_t length2) {
  return BtDefaultCompare(key1, length1, key2, length2);
}

}  // namespace btindex
