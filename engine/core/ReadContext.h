// What a format reader reads with: the file image and its DOS header, the 8-bit
// code page, the number conventions, the progress indicator, the signature
// database, the module finder and the list it records its diagnostics in. The
// session owns one (as part of its view context); readers never see more of it.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/AnsiText.h"
#include "core/Diagnostics.h"
#include "core/DosHeader.h"
#include "core/FileDigests.h"
#include "core/FileImage.h"
#include "core/ModuleFinder.h"
#include "core/Progress.h"
#include "core/ReadProgress.h"
#include "core/SizeText.h"

namespace ostrel {

class clsPESignature;

class ReadContext {
  public:
    // `progress_host` receives the progress of the reads; `code_page` names the
    // 8-bit code page of the texts in the files.
    ReadContext(Host* progress_host, const std::string& code_page, NumberFormat numbers);
    ~ReadContext();
    ReadContext(const ReadContext&) = delete;
    ReadContext& operator=(const ReadContext&) = delete;

    // The file image changed (a load): the DOS header follows it.
    void ImageLoaded() {
        dos.Refresh(file);
        digests = std::make_shared<FileDigestCache>();
    }

    NumberFormat numbers;
    Progress progress;
    clsDOS dos;
    clsFile file{&read_progress_};
    AnsiCodec ansi;
    // The entry-point signature database, given by the session and shared by the
    // sessions of one program (a window's next load reads with it); none names no
    // compiler.
    std::shared_ptr<clsPESignature> signatures;
    Diagnostics diagnostics;
    // The whole-file digests of the loaded bytes, made on first demand.
    std::shared_ptr<FileDigestCache> digests = std::make_shared<FileDigestCache>();
    // Where imported modules lie; without one, none is found.
    const ModuleFinder* modules = nullptr;
    // Told the name of each stage of a reading before it starts ("Header", "Sections").
    std::function<void(const std::string& stage)> stage_started;

  private:
    // The file's reads move the progress indicator (the file holds only its address).
    ReadProgress read_progress_{progress};
};

// Announces the stage `stage` of a reading (the session shows "Load..." and the
// stage in the load-status label).
void ChangeLoadInfo(ReadContext& ctx, const std::string& stage);

// One stage of a reader's reading: its name and its work.
struct ReadStage {
    const char* name;
    std::function<void()> read;
};
// Runs the stages in order, announcing each. False when memory runs out on the way
// (counts of a damaged file); what the stages before read stays.
bool RunReadStages(ReadContext& ctx, std::initializer_list<ReadStage> stages);

}  // namespace ostrel
