/*
 * Implements the shared test helpers: a process-wide scratch directory path held in a
 * function-local static, temporary directories made under it with mkdtemp and removed recursively
 * on destruction, whole-file read and write helpers, log-line parsing, a '*' wildcard matcher and
 * Linux /proc memory probes. SetTestScratchDir has to run before a TempDir is made for that
 * directory to be used; until then TempDir falls back to the system temporary directory.
 */
#include "tests/support/test_support.h"

#include "platform/win32/sjis.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {
// A function-local static, so the string is constructed on first use from either accessor.
std::string& ScratchDirStorage() {
  static std::string dir;
  return dir;
}
}  // namespace

const std::string& TestScratchDir() { return ScratchDirStorage(); }

void SetTestScratchDir(const std::string& dir) { ScratchDirStorage() = dir; }

TempDir::TempDir() {
  // No scratch directory set yet means the new directory goes under the system temporary
  // directory.
  std::string base = TestScratchDir().empty() ? fs::temp_directory_path().string() : TestScratchDir();
  std::string pattern = base + "/tmpXXXXXX";
  // mkdtemp replaces the trailing XXXXXX in place, hence the mutable string; failure throws
  // instead of leaving path_ empty.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// RemoveTree ignores errors, so the destructor never throws.
TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::Make(const std::string& relative) const {
  fs::path full = fs::path(path_) / fs::path(relative);
  // Only the parent directories are created; the returned path itself is left for the caller to
  // write.
  fs::create_directories(full.parent_path());
  return full.string();
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  // A missing or unreadable file gives an empty vector, since the iterators read nothing from a
  // failed stream.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

std::vector<std::string> ReadLogLines(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  std::string utf8(bytes.begin(), bytes.end());  // Shift-JIS: no byte of a line is '\n'
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    std::string line = utf8.substr(start, end - start);
    // A trailing newline adds no empty last line, because start then equals the size and the loop
    // ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    // Only a run of digits directly followed by ':' counts as the prefix, e.g. "123:hello" becomes
    // "hello"; "123" or "12a:" stays whole.
    if (digits > 0 && digits < line.size() && line[digits] == ':') line.erase(0, digits + 1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool MatchesPattern(const std::string& text, const std::string& pattern) {
  // star remembers the last '*' and mark the text position it matched up to; on a mismatch the
  // star takes one more character and matching restarts after it. E.g. "a*c" on "abbc": after 'a',
  // 'c' fails on both 'b's, each taken by the star, then matches the last character.
  size_t t = 0, p = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string SjisForPrint(const std::string& sjis) {
  std::string utf8;
  SjisToUtf8(sjis, utf8);
  return utf8;
}

long ProcStatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string name = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(name, 0) == 0) return std::strtol(line.c_str() + name.size(), nullptr, 10);
  return -1;
}

bool ResetResidentPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  // Writing "5" to clear_refs resets the peak resident set size; success is read after close, so a
  // write refused when flushed shows as a failed stream.
  clear << "5";
  clear.close();
  return static_cast<bool>(clear);
}
