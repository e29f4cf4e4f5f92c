// A simulated printer with a media database a test describes (model, MIT
// format version, media, mask-set identifier), and printer media presenters
// that reach it through the real transport.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/media_files/media_file_parser.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "src/shared/maker_namespace.h"
#include "tests/media_presenter/package_fixture.h"
#include "tests/support/sim_process.h"
#include "tests/support/sim_printer_record.h"

namespace presentertest {

struct SimMedia {
    std::string guid;
    int hidden = 0;
    std::vector<mitfixture::Item> mitItems{};
};

struct SimPrinterSpec {
    std::string productId = "9B0A";  // four hexadecimal digits
    std::string formatVersion = "3";
    std::vector<SimMedia> media{};
    std::string maskSetId{};       // offers the "mask" format when not empty
    std::vector<std::string> faults{};
    int32_t maxMedia = 300;        // the header's max_medium_num
    bool wireLog = false;          // the printer keeps every document (Printer().WireLog())
};

class PrinterSimFixture : public PackageFixture {
protected:
    static void Replace(const fs::path& file, const std::string& from, const std::string& to)
    {
        std::string text = testsupport::ReadFile(file);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        testsupport::WriteFile(file, text);
    }

    // The state folder of the printer the spec describes.
    fs::path WriteState(const SimPrinterSpec& spec, const fs::path& state)
    {
        testsupport::SimProcess::CopyDefaultState(state);
        Replace(state / "model.ini", "product_id=0000", "product_id=" + spec.productId);
        Replace(state / "capability.xml", "<ulvo:mit_format_version>0100<",
                "<ulvo:mit_format_version>" + spec.formatVersion + "<");
        if (!spec.maskSetId.empty()) {
            Replace(state / "capability.xml", "media_unique_block,pop_header<",
                    "media_unique_block,pop_header,mask<");
            Replace(state / "capability.xml", "<ulvo:calibration_group>",
                    "<ulvo:support_maskset_id>" + spec.maskSetId + "</ulvo:support_maskset_id>\n  " +
                        "<ulvo:calibration_group>");
        }
        fs::create_directories(state / "media" / "minipop");
        CPopHeader header;
        header.SetMaxMediumNum(spec.maxMedia);
        header.SetProductId(static_cast<int32_t>(std::stol(spec.productId, nullptr, 16)));
        header.SetDbFormatVer("1.02");
        header.SetPopDbTime(1700000000);
        for (const SimMedia& media : spec.media) {
            const fs::path archive = state / "media" / "minipop" / (Key(media.guid) + ".tar");
            MediaArchive(archive, media.guid, {}, media.mitItems, true);
            EXPECT_TRUE(header.AddMediaKey(Key(media.guid)));
            EXPECT_TRUE(header.AddHiddenFlag(media.hidden, Key(media.guid)));
            EXPECT_TRUE(header.AddChecksum(Key(media.guid), ChecksumOf(archive.string())));
        }
        // The writer fills an existing document in the build's namespace.
        const fs::path index = state / "media" / "pop_header.xml";
        testsupport::WriteFile(index, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ulvo:param_set xmlns:ulvo=\"" +
                                          core::MakerNamespaceUri(core::kCommonCommandPath) + "\"/>\n");
        EXPECT_EQ(WritePopHeader(header, index.string()), 0);
        return state;
    }

    // Starts the printer of the spec; the transport of this process points
    // at it until the fixture ends or another printer starts.
    void StartPrinter(const SimPrinterSpec& spec)
    {
        StartPrinterOn(WriteState(spec, dir / ("state" + std::to_string(++printers_))), spec.faults, spec.wireLog);
    }

    // Starts a printer on a copy of a state folder another printer left.
    void StartPrinterCopying(const fs::path& state, bool wireLog = false)
    {
        const fs::path copy = dir / ("state" + std::to_string(++printers_));
        fs::remove_all(copy);
        fs::copy(state, copy, fs::copy_options::recursive);
        StartPrinterOn(copy, {}, wireLog);
    }

    testsupport::SimProcess& Printer() { return *printer_; }
    testsupport::TransportSettingsScope& Settings() { return *settings_; }
    // The state folder of the printer started last.
    const fs::path& State() const { return state_; }

    static CPrinterDiscoverData PrinterRecord() { return testsupport::SimPrinterRecord(); }

    fs::path Root() const { return dir / "root"; }
    CPrinterMediaPresenter Presenter(const std::string& name = "printer",
                                     platform::Clock& clock = platform::SystemClock()) const
    {
        return CPrinterMediaPresenter(PrinterRecord(), Root().string(), (Root() / name).string(), true, false,
                                      clock);
    }

    // A container's type text and member paths, read from a plain copy.
    struct ContainerContents {
        std::string typeText;
        std::vector<std::string> members;
    };
    ContainerContents OpenContainer(const fs::path& container)
    {
        const fs::path plain = dir / "opened.tar";
        fs::copy_file(container, plain, fs::copy_options::overwrite_existing);
        EXPECT_EQ(TransformPackageForReading(plain.string()), PackageTransformOutcome::Done);
        ContainerContents contents;
        EXPECT_EQ(GetArchivedPaths(plain.string(), contents.members), 0);
        std::map<int32_t, std::string> fields;
        fs::remove_all(dir / "opened");
        fs::create_directories(dir / "opened");
        EXPECT_EQ(SpreadMiniPopFiles(plain.string(), (dir / "opened").string(), fields), 0);
        contents.typeText = fields[MINIPOP_FIELD_TYPE_TEXT];
        return contents;
    }

    // The order, hidden flags and checksums of a POP header as one text.
    static std::string HeaderText(const CPopHeader& header)
    {
        std::string text = std::to_string(header.GetProductId()) + ":";
        for (const std::string& key : header.GetMediaOrder()) {
            const auto hidden = header.GetHiddenFlags().find(key);
            const auto checksum = header.GetChecksums().find(key);
            text += key + "|" + (hidden == header.GetHiddenFlags().end() ? "-" : std::to_string(hidden->second)) +
                    "|" + (checksum == header.GetChecksums().end() ? "-" : checksum->second) + ";";
        }
        return text;
    }

private:
    void StartPrinterOn(const fs::path& state, const std::vector<std::string>& faults, bool wireLog)
    {
        settings_.reset();
        printer_.reset();
        testsupport::SimOptions options;
        state_ = state;
        options.state = state_;
        options.faults = faults;
        options.wireLog = wireLog;
        printer_ = std::make_unique<testsupport::SimProcess>(options);
        ASSERT_TRUE(printer_->Started()) << printer_->StartError();
        settings_ = std::make_unique<testsupport::TransportSettingsScope>(printer_->Port());
    }

    std::unique_ptr<testsupport::SimProcess> printer_;
    std::unique_ptr<testsupport::TransportSettingsScope> settings_;
    int printers_ = 0;
    fs::path state_;
};

}  // namespace presentertest
