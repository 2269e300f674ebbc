#include "gui_app/sort_orders.h"

#include <algorithm>
#include <cmath>

#include "gui_app/folder_browser/folder_entry.h"
#include "gui_app/folder_browser/state.h"

namespace ombrel::gui_app::sort_orders {

namespace {

unsigned char lowered(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

std::strong_ordering compare_bytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);  // char_traits<char> compares as unsigned char
  return c < 0 ? std::strong_ordering::less : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

}  // namespace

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
  if (auto c = compare_case_insensitive(display_a, display_b); c != 0) return c;
  if (auto c = compare_bytes(display_a, display_b); c != 0) return c;
  return compare_bytes(os_name_a, os_name_b);
}

namespace {

using folder_browser::FileEntry;

std::weak_ordering compare_names(const FileEntry& a, const FileEntry& b) {
  return std::weak_ordering(compare_case_insensitive(a.name, b.name));
}

// Each column's comparison, the name breaking ties where the column says so.
struct BySize {
  std::weak_ordering operator()(const FileEntry& a, const FileEntry& b) const {
    const auto c = a.size <=> b.size;
    return c != 0 ? std::weak_ordering(c) : compare_names(a, b);
  }
};
struct ByKind {
  std::weak_ordering operator()(const FileEntry& a, const FileEntry& b) const {
    const auto c = compare_bytes(a.kind_label, b.kind_label);
    return c != 0 ? std::weak_ordering(c) : compare_names(a, b);
  }
};
struct ByPath {
  std::weak_ordering operator()(const FileEntry& a, const FileEntry& b) const {
    return std::weak_ordering(compare_bytes(a.path, b.path));
  }
};
struct ByRating {
  std::weak_ordering operator()(const FileEntry& a, const FileEntry& b) const {
    const auto c = a.rating <=> b.rating;
    return c != 0 ? std::weak_ordering(c) : compare_names(a, b);
  }
};
struct ByModified {
  std::weak_ordering operator()(const FileEntry& a, const FileEntry& b) const {
    const auto c = a.age_secs <=> b.age_secs;
    return c != 0 ? std::weak_ordering(c) : compare_names(a, b);
  }
};
struct ByExtension {
  std::weak_ordering operator()(const FileEntry& a, const FileEntry& b) const {
    const auto c = compare_case_insensitive(a.extension, b.extension);
    return c != 0 ? std::weak_ordering(c) : compare_names(a, b);
  }
};
struct ByCollection {
  // No collection sorts before every collection number.
  std::weak_ordering operator()(const FileEntry& a, const FileEntry& b) const {
    const auto c = a.collection <=> b.collection;
    return c != 0 ? std::weak_ordering(c) : compare_names(a, b);
  }
};
struct ByName {
  std::weak_ordering operator()(const FileEntry& a, const FileEntry& b) const { return compare_names(a, b); }
};

// Calls `f` with the comparison of the key; an unknown key sorts by name.
template <class F>
decltype(auto) with_column(std::string_view key, F&& f) {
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

void sort_file_rows_by(std::span<const folder_browser::FileEntry*> rows, std::string_view sort_key, bool descending) {
  with_column(sort_key, [&](auto compare) {
    if (descending) {
      std::stable_sort(rows.begin(), rows.end(), [&](const FileEntry* a, const FileEntry* b) { return compare(*a, *b) > 0; });
    } else {
      std::stable_sort(rows.begin(), rows.end(), [&](const FileEntry* a, const FileEntry* b) { return compare(*a, *b) < 0; });
    }
  });
}

bool file_row_less(std::string_view sort_key, bool descending, const folder_browser::FileEntry& a,
                   const folder_browser::FileEntry& b) {
  const std::weak_ordering c = compare_file_rows(sort_key, a, b);
  return descending ? c > 0 : c < 0;
}

bool file_row_less(const folder_browser::FolderBrowserState& state, const folder_browser::FileEntry& a,
                   const folder_browser::FileEntry& b) {
  return file_row_less(state.sort_key, state.sort_descending, a, b);
}

bool range_start_less(double a, double b) { return std::strong_order(a, b) < 0; }

}  // namespace ombrel::gui_app::sort_orders
