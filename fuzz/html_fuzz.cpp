// libFuzzer target: the HTML edition, through the real command, of arbitrary bytes taken as a
// database. Besides the sanitizers it checks what every run must keep to: exit status 0 or 2,
// 2 exactly when damage was reported, or 1 with no site at all for a file that is no guide;
// only the site's own files, all inside the site's directory; every href and src of every page
// leads to a file of the site and, with a fragment, to an id on that page.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/program.h"

namespace {

namespace fs = std::filesystem;

// Made once per process by the static initializer, so every run reuses one directory that mkdtemp
// created with a unique name; if it cannot be made there is nowhere to run, so the process aborts.
const fs::path& work_dir() {
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "brevix-html-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
      std::abort();
    }
    return fs::path(tmpl);
  }();
  return dir;
}

// Aborting, not returning, is what makes libFuzzer keep the input as a crash, with the message on
// standard error beside it.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Collects every value written as ` name="value"`; the leading space means `data-id="x"` is not
// taken for `id`. For `<a href="FZ_3.html#s2">` with name "href" it yields "FZ_3.html#s2", and the
// search goes on from the closing quote.
std::vector<std::string> attr_values(const std::string& text, const std::string& name) {
  std::vector<std::string> values;
  const std::string key = " " + name + "=\"";
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    at += key.size();
    const std::size_t end = text.find('"', at);
    values.push_back(text.substr(at, end - at));
    at = end;
  }
  return values;
}

// The names a site may hold; the rfind(prefix, 0) == 0 tests are starts-with checks, so any name
// with one of those prefixes passes.
bool site_file(const std::string& name) {
  return name == ".brevix-site" || name == "index.html" || name == "search.html" || name == "style.css" ||
         name == "search-index.js" || name == "search.js" || name.rfind("search-words-", 0) == 0 ||
         name.rfind("search-lines-", 0) == 0 || name.rfind("FZ_", 0) == 0 ||
         name.rfind("extra-", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& dir = work_dir();
  // The directory is shared by all runs, so what the last input left behind is cleared first;
  // otherwise the unexpected-file checks below would see it.
  for (const auto& e : fs::directory_iterator(dir)) {
    fs::remove_all(e.path());
  }
  const fs::path db = dir / "FZ.ng";
  if (std::FILE* f = std::fopen(db.string().c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const fs::path site = dir / "site";
  char* out_text = nullptr;
  std::size_t out_len = 0;
  char* err_text = nullptr;
  std::size_t err_len = 0;
  std::FILE* out = open_memstream(&out_text, &out_len);
  std::FILE* err = open_memstream(&err_text, &err_len);
  const std::string site_arg = site.string();
  const std::string db_arg = db.string();
  const char* argv[] = {"brevix-html", "-o", site_arg.c_str(), db_arg.c_str(), nullptr};
  // Both streams go to memory; only standard error is kept, since the checks below judge a run by
  // its status and its messages alone.
  const int status = brevix::html::run(4, argv, out, err);
  std::fclose(out);
  std::fclose(err);
  const std::string err_s(err_text, err_len);
  std::free(out_text);
  std::free(err_text);

  // A file rejected as no guide must leave no site at all, and nothing more is checked for it.
  if (status == 1 && err_s.find("' is not a guide database (") != std::string::npos) {
    if (fs::exists(site)) {
      fail("a site for a file that is no guide:\n" + err_s);
    }
    return 0;
  }
  if (status != 0 && status != 2) {
    fail("exit status " + std::to_string(status) + ":\n" + err_s);
  }
  // Standard error is non-empty exactly when the status is 2, so a clean run prints nothing there
  // and every report of damage ends with 2.
  if ((status == 2) != !err_s.empty()) {
    fail("exit status " + std::to_string(status) + " does not match standard error:\n" + err_s);
  }
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path() != db && e.path() != site) {
      fail("unexpected file " + e.path().string());
    }
  }
  // Every page's ids are gathered before any link is checked, because a link may point to a page
  // that comes later in the listing.
  std::map<std::string, std::set<std::string>> ids;
  std::map<std::string, std::string> pages;
  for (const auto& e : fs::directory_iterator(site)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || !site_file(name)) {
      fail("unexpected file in the site: " + name);
    }
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0) {
      pages[name] = slurp(e.path());
      for (const auto& id : attr_values(pages[name], "id")) {
        ids[name].insert(id);
      }
    }
  }
  for (const auto& [name, text] : pages) {
    for (const char* attr : {"href", "src"}) {
      for (const std::string& link : attr_values(text, attr)) {
        // A link splits at '#': "FZ_3.html#s2" checks the file FZ_3.html and the id s2, while
        // "#top" has an empty file part and so refers to the page that holds it.
        const std::size_t hash = link.find('#');
        const std::string file = hash == std::string::npos ? link : link.substr(0, hash);
        const std::string page = file.empty() ? name : file;
        // A link must name a regular file of the site under a site name, so an absolute URL or a
        // path into a subdirectory fails here.
        if (!fs::is_regular_file(site / page) || !site_file(page)) {
          fail(name + ": link to a missing file " + link);
        }
        // ids has entries only for .html pages; operator[] gives an empty set for any other file,
        // so a fragment into style.css counts as a missing anchor.
        if (hash != std::string::npos && ids[page].count(link.substr(hash + 1)) == 0) {
          fail(name + ": link to a missing anchor " + link);
        }
      }
    }
  }
  return 0;
}
