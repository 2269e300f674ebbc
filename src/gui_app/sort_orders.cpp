/*
 * Ordering rules for names and browser file rows. Names compare case-insensitively by ASCII
 * folding only, and byte order breaks ties. Rows compare by the chosen column's field and fall
 * back to the name. with_column maps a sort key to a comparator type, so each column gets its own
 * instantiation in the row comparisons and in sort_file_rows_by. Descending order flips the
 * comparison result rather than reversing a sorted list, so rows that compare equivalent keep
 * their input order in both directions.
 */
#include "gui_app/sort_orders.h"

#include <algorithm>
#include <cmath>

#include "gui_app/folder_browser/folder_entry.h"
#include "gui_app/folder_browser/state.h"

namespace ombrel::gui_app::sort_orders {

namespace {

// Only ASCII A to Z fold; bytes of multi-byte UTF-8 sequences are 0x80 or above and pass through
// unchanged.
unsigned char lowered(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

std::strong_ordering compare_bytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);  // char_traits<char> compares as unsigned char
  return c < 0 ? std::strong_ordering::less : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

}  // namespace

// For example, "abc" against "ABCd": the first three characters fold equal, then the shorter
// string comes first. "Kick" and "kick" compare equal.
std::strong_ordering compare_case_insensitive(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = lowered(a[i]);
    const unsigned char y = lowered(b[i]);
    if (x != y) return x < y ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return a.size() <=> b.size();
}

bool name_less_case_insensitive(std::string_view a, std::string_view b) { return compare_case_insensitive(a, b) < 0; }

bool display_name_less_case_insensitive(const std::filesystem::path& a, const std::filesystem::path& b) {
  return name_less_case_insensitive(folder_browser::file_display_name(a), folder_browser::file_display_name(b));
}

bool byte_less(std::string_view a, std::string_view b) { return compare_bytes(a, b) < 0; }

std::strong_ordering compare_entry_names(std::string_view display_a, std::string_view os_name_a,
                                         std::string_view display_b, std::string_view os_name_b) {
  // The case-insensitive pass groups "Kick" and "kick" together. The byte pass then puts "Kick"
  // first, since 'K' is 0x4B and 'k' is 0x6B. The OS names separate entries whose display names
  // are identical byte for byte.
  if (auto c = compare_case_insensitive(display_a, display_b); c != 0) return c;
  if (auto c = compare_bytes(display_a, display_b); c != 0) return c;
  return compare_bytes(os_name_a, os_name_b);
}

namespace {

using folder_browser::FileEntry;

std::weak_ordering compare_names(const FileEntry& a, const FileEntry& b) {
  // The strong name ordering is weakened because two rows with equal names may still differ in
  // other fields.
  return std::weak_ordering(compare_case_insensitive(a.name, b.name));
}

// A column's comparison: the field, then the name on a tie.
template <auto Field>
struct ThenName {
  std::weak_ordering operator()(const FileEntry& a, const FileEntry& b) const {
    const std::weak_ordering c = compare_field(a.*Field, b.*Field);
    // An equal field, for example two rows of the same size, falls back to the name.
    return c != 0 ? c : compare_names(a, b);
  }
  static std::weak_ordering compare_field(const std::string& x, const std::string& y) {
    // Kind labels by bytes, extensions case-insensitively.
    if constexpr (Field == &FileEntry::extension) return compare_case_insensitive(x, y);
    return compare_bytes(x, y);
  }
  template <class T>
  static std::weak_ordering compare_field(const T& x, const T& y) {
    return x <=> y;  // no collection sorts before every collection number
  }
};
using BySize = ThenName<&FileEntry::size>;
using ByKind = ThenName<&FileEntry::kind_label>;
using ByRating = ThenName<&FileEntry::rating>;
// The rows keep the age of the last write, not its time: a greater age is an
// older file and comes first; an unknown age (all bits set) after every known.
struct ByModified {
  std::weak_ordering operator()(const FileEntry& a, const FileEntry& b) const {
    // For example, ages 100 and 5000 give 5000 <=> 100, so the 5000-second-old file sorts first.
    const bool a_known = a.age_secs != folder_browser::kUnknownAge;
    const bool b_known = b.age_secs != folder_browser::kUnknownAge;
    std::weak_ordering c = std::weak_ordering::equivalent;
    if (a_known != b_known) {
      c = a_known ? std::weak_ordering::less : std::weak_ordering::greater;
    } else if (a_known) {
      c = b.age_secs <=> a.age_secs;
    }
    return c != 0 ? c : compare_names(a, b);
  }
};
using ByExtension = ThenName<&FileEntry::extension>;
using ByCollection = ThenName<&FileEntry::collection>;
struct ByPath {
  std::weak_ordering operator()(const FileEntry& a, const FileEntry& b) const {
    // Paths compare by bytes, so paths differing only in case are ordered apart.
    return std::weak_ordering(compare_bytes(a.path, b.path));
  }
};
struct ByName {
  std::weak_ordering operator()(const FileEntry& a, const FileEntry& b) const { return compare_names(a, b); }
};

// Calls `f` with the comparison of the key; an unknown key sorts by name.
template <class F>
decltype(auto) with_column(std::string_view key, F&& f) {
  // Keys must match exactly; "Size", for example, falls through to name order.
  if (key == "size") return f(BySize{});
  if (key == "kind") return f(ByKind{});
  if (key == "path") return f(ByPath{});
  if (key == "rating") return f(ByRating{});
  if (key == "modified") return f(ByModified{});
  if (key == "extension") return f(ByExtension{});
  if (key == "collection") return f(ByCollection{});
  return f(ByName{});
}

}  // namespace

std::weak_ordering compare_file_rows(std::string_view key, const folder_browser::FileEntry& a,
                                     const folder_browser::FileEntry& b) {
  return with_column(key, [&](auto compare) { return compare(a, b); });
}

std::weak_ordering compare_sample_rows(const folder_browser::FolderBrowserState& state,
                                       const folder_browser::FileEntry& a, const folder_browser::FileEntry& b) {
  const std::weak_ordering c = compare_file_rows(state.sort_key, a, b);
  // 0 <=> c swaps less and greater and leaves equivalent as it is.
  return state.sort_descending ? 0 <=> c : c;
}

void sort_file_rows_by(std::span<const folder_browser::FileEntry*> rows, std::string_view sort_key, bool descending) {
  with_column(sort_key, [&](auto compare) {
    if (descending) {
      // Using greater-than rather than reversing the sorted list keeps equivalent rows in their
      // input order, because stable_sort preserves ties.
      std::stable_sort(rows.begin(), rows.end(), [&](const FileEntry* a, const FileEntry* b) { return compare(*a, *b) > 0; });
    } else {
      std::stable_sort(rows.begin(), rows.end(), [&](const FileEntry* a, const FileEntry* b) { return compare(*a, *b) < 0; });
    }
  });
}

bool file_row_less(std::string_view sort_key, bool descending, const folder_browser::FileEntry& a,
                   const folder_browser::FileEntry& b) {
  const std::weak_ordering c = compare_file_rows(sort_key, a, b);
  // Equivalent rows are never less in either direction.
  return descending ? c > 0 : c < 0;
}

bool file_row_less(const folder_browser::FolderBrowserState& state, const folder_browser::FileEntry& a,
                   const folder_browser::FileEntry& b) {
  return file_row_less(state.sort_key, state.sort_descending, a, b);
}

// std::strong_order gives doubles a total order, so NaN and signed zeros also have fixed places
// and sorting by this stays consistent.
bool range_start_less(double a, double b) { return std::strong_order(a, b) < 0; }

}  // namespace ombrel::gui_app::sort_orders
