// The loop every page sender shares: each marked page in ascending order,
// one progress step per page, the first failure ends it.
#pragma once

#include "FlashImage.h"
#include "JobReporter.h"
#include "StatusText.h"

namespace zantor {

template <typename SendPage>  // StageResult(uint32_t page)
StageResult ForEachMarkedPage(const FlashImage& image, JobReporter& reporter, SendPage sendPage) {
    reporter.StartProgress(static_cast<int32_t>(image.MarkedPages()));
    for (uint32_t page = 0; page < FlashImage::kPages; ++page) {
        if (image.flags[page] != FlashImage::kMarked) continue;
        const StageResult result = sendPage(page);
        if (!result.ok) return result;
        reporter.StepProgress();
    }
    return StageResult::Ok();
}

}  // namespace zantor
