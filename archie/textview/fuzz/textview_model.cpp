// The text view model driven by arbitrary text, metrics, selections and paints: lines stay
// short texts within the ring, paint runs lie within their lines, and the copy text
// stays within its limit.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "archie/textview/tests/fake_surface.h"
#include "archie/textview/textview_model.h"
#include "tests/fuzz/check.h"

namespace {

// The constructor may be given a capacity of -2, so the first check also demands that the model
// never keeps a negative one.
void CheckLines(const TextViewModel& view) {
  FuzzCheck(view.Count() >= 0 && view.Count() <= view.capacity);
  for (int32_t row = 0; row < view.Count(); ++row)
    FuzzCheck(view.DisplayLine(row).size() <= kMaxTextLength);
}

}  // namespace

// Each round takes a byte or more to choose an operation, so the loop ends when the input is used
// up. The view lives through all rounds, and each operation meets the state left by those before
// it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  FakeSurface surface(in.ConsumeIntegralInRange<int32_t>(1, 16));
  TextViewModel view(surface, in.ConsumeIntegralInRange<int16_t>(-2, 40));
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange(0, 6)) {
      case 0:
        view.WriteText(in.ConsumeRandomLengthString(600));
        break;
      case 1:
        view.AddLine(CutText(in.ConsumeRandomLengthString(300)));
        break;
      case 2:
        // The ranges include 0 and -1, unit sizes the model must not divide by, and negative
        // client sizes.
        view.SetFontMetrics(in.ConsumeIntegralInRange<int32_t>(-1, 40),
                            in.ConsumeIntegralInRange<int32_t>(-1, 40));
        view.SetClientSize(in.ConsumeIntegralInRange<int32_t>(-10, 4000),
                           in.ConsumeIntegralInRange<int32_t>(-10, 4000));
        view.UpdateMetrics(in.ConsumeBool());
        break;
      case 3: {
        auto action = in.ConsumeBool() ? PointerAction::Press : PointerAction::Drag;
        // The anchor comes from a mouse position, while the caret is raw numbers and may name rows
        // and columns far outside the text.
        SelectionPoint anchor = view.PointAt(in.ConsumeIntegral<int16_t>(), in.ConsumeIntegral<int16_t>(), action);
        SelectionPoint caret = {in.ConsumeIntegral<int16_t>(), in.ConsumeIntegral<int16_t>()};
        view.SetSelection(anchor, caret);
        break;
      }
      case 4: {
        ViewRect damaged{in.ConsumeIntegral<int16_t>(), in.ConsumeIntegral<int16_t>(),
                         in.ConsumeIntegralInRange<int32_t>(0, 5000),
                         in.ConsumeIntegralInRange<int32_t>(0, 5000)};
        for (const PaintRun& run : view.PaintRuns(damaged)) FuzzCheck(run.text.size() <= kMaxTextLength);
        break;
      }
      case 5:
        // Rows are added while the text is below the limit, so the last one may pass it by a full
        // line and its CR LF. The bound leaves room for two.
        FuzzCheck(view.CopyText().size() <= kCopyTextLimit + 2 * (kMaxTextLength + 2));
        break;
      default:
        // Starts one row above the text and ends one row below it, so rows that don't exist are
        // asked for too.
        for (int32_t row = -1; row <= view.Count(); ++row) {
          RowParts parts = view.PartsOfRow(row);
          FuzzCheck(parts.before >= 0 && parts.selected >= 0 && parts.after >= 0);
          if (view.RowExists(row))
            FuzzCheck(std::size_t(parts.before + parts.selected + parts.after) <= view.DisplayLine(row).size());
          // The result is not checked; the call only has to survive any x.
          view.ColumnAt(row, in.ConsumeIntegral<int16_t>());
        }
        break;
    }
    CheckLines(view);
  }
  return 0;
}
