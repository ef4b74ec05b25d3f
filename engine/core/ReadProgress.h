// Lets the progress indicator follow the reads of the file image.
#pragma once

#include <cstdint>

#include "core/FileImage.h"
#include "core/Progress.h"

namespace ostrel {

class ReadProgress : public ReadObserver {
  public:
    explicit ReadProgress(Progress& progress) : progress_(progress) {}
    void BytesRead(int64_t offset) override { progress_.SetPosition(offset); }

  private:
    Progress& progress_;
};

}  // namespace ostrel
