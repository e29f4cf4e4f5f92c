// tvl-demo-media: writes the printer simulator's demo media set (per model
// a state folder with its media database, and the maker's media package)
// from its description. See sim/README.md.
#include <cstdio>
#include <string>
#include <string_view>

#include "common/MifManagementLib/mif_management_lib.h"
#include "platform/folders.h"
#include "platform/module_loader.h"
#include "sim/demo_media_description.h"
#include "sim/demo_media_writer.h"

namespace {

constexpr const char* kUsage =
    "usage: tvl-demo-media --out DIR [--description FILE] [--default-state DIR] [--file-package]\n";

// A printer whose special calibration media travel with a mask set can only
// be backed up by a program that has the model's package in its store, as
// its download from the maker leaves it; --file-package puts it there.
bool FilePackage(const demomedia::Description& set, const std::filesystem::path& out)
{
    const demomedia::Model* model = set.FindModel(set.package.model);
    // A set from ReadDescription has a known package model, so this stops only a set put together
    // in another way.
    if (model == nullptr) {
        std::fprintf(stderr, "tvl-demo-media: no model %s for the package\n", set.package.model.c_str());
        return false;
    }
    const std::filesystem::path package = out / "packages" / set.package.file;
    // Takes the package and the model's mit_map.xml from the written media set, so the set has to
    // be on disk first; 0 means success.
    const int32_t filed = CMifManagementLib().ReadOxlenMIF(
        package.string(), (out / model->folder / "media" / "mit_map.xml").string(), model->productId);
    if (filed != 0) {
        std::fprintf(stderr, "tvl-demo-media: the package store refused %s (%d)\n", package.c_str(),
                     static_cast<int>(filed));
        return false;
    }
    std::printf("%s: filed in the package store below %s\n", package.c_str(),
                platform::CommonDataFolder().c_str());
    return true;
}

}  // namespace

// Exit code 2 stands for a wrong command line, 1 for a failure while reading, writing or filing, 0
// for success. All options are read before anything is written.
int main(int argc, char** argv)
{
    const std::filesystem::path sources = TVL_SIM_SOURCE_DIR;
    std::filesystem::path description = sources / "demo_media" / "demo_media.ini";
    demomedia::WriterInput input;
    input.defaultState = sources / "default_state";
    input.libraryFolder = platform::ProgramFolder();
    bool filePackage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        // Handled before the value is looked up, as this option takes none and may come last.
        if (name == "--file-package") {
            filePackage = true;
            continue;
        }
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        // Steps over the value; the loop's own step then reaches the next option. With "--out d
        // --file-package", i goes from 1 to 2 here and to 3 in the loop.
        ++i;
        if (name == "--out") {
            input.out = value;
        } else if (name == "--description") {
            description = value;
        } else if (name == "--default-state") {
            input.defaultState = value;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (input.out.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Worked out after the loop so that --description also moves the templates, which are looked
    // for beside the description file.
    input.templates = description.parent_path() / "templates";

    std::string error;
    const std::optional<demomedia::Description> set = demomedia::ReadDescription(description, error);
    if (!set) {
        std::fprintf(stderr, "tvl-demo-media: %s: %s\n", description.c_str(), error.c_str());
        return 1;
    }
    // Each model's folder below --out is deleted and written anew, so changes made there since an
    // earlier run are lost. A failed run can leave part of the set and its .work folder behind.
    if (!demomedia::WriteDemoMediaSet(*set, input, error)) {
        std::fprintf(stderr, "tvl-demo-media: %s\n", error.c_str());
        return 1;
    }
    for (const demomedia::Model& model : set->models)
        std::printf("%s: %zu media (product id %s)\n", (input.out / model.folder).c_str(),
                    set->MediaOf(model.folder).size(), model.productId.c_str());
    std::printf("%s: %zu media for %s\n", (input.out / "packages" / set->package.file).c_str(),
                set->PackageMedia().size(), set->package.model.c_str());
    // The flag is tested first, so the package store is touched only on request. A refusal there
    // gives exit code 1, though the media set stays written.
    return filePackage && !FilePackage(*set, input.out) ? 1 : 0;
}
