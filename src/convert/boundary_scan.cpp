#include "convert/boundary_scan.h"

#include "guide/file_table.h"

namespace brevix {

namespace {

// Tells the user what the scan finds, as it finds it.
class ScanLines : public ScanObserver {
 public:
  explicit ScanLines(Console& con) : con_(con) {}
  void originals(int count) override {
    con_.print("    detected %3d original source files\n", count);
    con_.print("    ... searching for additional files\n");
  }
  void additional(int file_count) override { con_.print("    ... detected file %d\n", file_count); }

 private:
  Console& con_;
};

}  // namespace

Error boundary_scan(RunState& st, Console& con) {
  ScanLines lines{con};
  return to_error(scan_file_table(st, lines));
}

}  // namespace brevix
