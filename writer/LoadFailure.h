// The status text that ends a job whose program file did not load.
#pragma once

#include "ImageLoad.h"
#include "StatusText.h"

namespace zantor {

inline Status LoadFailureStatus(LoadOutcome outcome) {
    switch (outcome) {
    case LoadOutcome::OpenError: return Status::FileOpenError;
    case LoadOutcome::ReadError: return Status::FileReadError;
    case LoadOutcome::FormatError:
    case LoadOutcome::Loaded: break;
    }
    return Status::IgnoreFileFormat;
}

}  // namespace zantor
