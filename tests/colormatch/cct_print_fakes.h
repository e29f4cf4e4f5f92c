/*
 * Takes the place of the printer, its media and the chart image behind ICctTestPrintHost, so that
 * the chart step and the test print can run without hardware. A test sets the fields first, most
 * queries answer from them, and the print and copy calls leave records and counts to compare
 * afterwards. The defaults describe A4 sheets and prints that succeed, so a test changes just the
 * fields it is about.
 */
#pragma once

// A scripted printer and media for the chart step and the test print.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/colourmatch/cct_step4.h"

struct FakePrintHost : ICctTestPrintHost {
    std::vector<std::string> paperSizes{"iso_a4_210x297mm", "iso_a3_297x420mm", "A0_unknown"};
    std::vector<std::string> logicalBins{"asf_1", "roll_1", "roll_9"};
    std::filesystem::path install;
    std::string selectedBin, selectedPaper;
    bool isRoll = false;
    int chartLengthMm = 300;
    int chartWidthMm = 200;
    bool paperKnown = true;
    // In hundredths of a millimetre, unlike the chart's size above: 210'00 is 210 mm.
    CctPaper paper{210'00, 297'00, {5'00, 5'00, 5'00, 5'00}};
    std::string loadedPaperName;  // a roll printer's name of the loaded paper
    bool topAndFront = false;
    std::map<int, std::string> inkTexts{{7, "Standard"}, {9, "Fluorescent"}};
    bool multiPurpose = true;
    std::vector<ChartPrint> prints;
    bool printResult = true;
    // The test print's copy.
    int prepareResult = 0;
    // Counted also when prepareResult reports a failure; compared with removed, it shows whether
    // the copies were taken away again.
    int prepared = 0;
    int removed = 0;
    bool preRegisterResult = true;
    std::vector<std::pair<ChartPrint, int>> testPrints;  // and the image kind
    int purposes = 2;
    std::function<void()> duringPrint;
    int sizeChecks = 0;

    bool GetPrinterName(std::string* name) override
    {
        *name = "WQ-2400(127.0.0.1)";
        return true;
    }
    bool GetSupportPaperSizeList(std::vector<std::string>* names) override
    {
        *names = paperSizes;
        return true;
    }
    bool GetLogicalInputbinList(std::vector<std::string>* names) override
    {
        *names = logicalBins;
        return !logicalBins.empty();
    }
    std::optional<std::filesystem::path> InstallFolder() override { return install; }
    bool PullUlvoInputbinInfoFromLogical(const std::string& logical, std::string* ulvo) override
    {
        // A bin that is listed but cannot be translated, for trying one bad bin among good ones.
        if (logical == "roll_9") return false;
        *ulvo = "ulvo:" + logical;
        return true;
    }
    void SetSelectedInputbinAndPaper(const std::string& logical, const std::string& size) override
    {
        selectedBin = logical;
        selectedPaper = size;
    }
    bool CheckUseTray(bool* roll) override
    {
        *roll = isRoll;
        return true;
    }
    bool GetSizeOfTiffImg(const std::string&, bool, int* lengthMm, int* widthMm, bool) override
    {
        ++sizeChecks;
        *lengthMm = chartLengthMm;
        *widthMm = chartWidthMm;
        return true;
    }
    bool GetPaperSizeAndMargin(bool, const std::string&, std::string* name, CctPaper* out) override
    {
        // With an unknown paper both outputs stay as the caller set them; the name also stays when
        // loadedPaperName is empty.
        if (!paperKnown) return false;
        if (!loadedPaperName.empty()) *name = loadedPaperName;
        *out = paper;
        return true;
    }
    bool HasTopAndFrontOutput() override { return topAndFront; }
    std::string GetMediaId() override { return "CM0001"; }
    bool GetMitParamString(const std::string&, int parameter, std::string* text) override
    {
        const auto found = inkTexts.find(parameter);
        // Parameters without an entry in inkTexts fail and leave text alone; by default 7 and 9
        // have one.
        if (found == inkTexts.end()) return false;
        *text = found->second;
        return true;
    }
    bool IsMultiPurposeMedia(bool* several) override
    {
        *several = multiPurpose;
        return true;
    }
    bool PrintChartImage(const ChartPrint& print, const std::atomic<bool>*) override
    {
        // Recorded whatever printResult says, so a failing print still shows what was asked for.
        prints.push_back(print);
        return printResult;
    }

    int PrepareTestPrintPresenter() override
    {
        ++prepared;
        return prepareResult;
    }
    bool RemoveTestPrintPresenter() override
    {
        ++removed;
        return true;
    }
    std::string GetTestMediaId() override { return "CM0001"; }
    bool PreRegisterTestMedia(const std::string&) override { return preRegisterResult; }
    bool GetMediaName(std::string* name) override
    {
        *name = "Glossy Custom";
        return true;
    }
    bool GetPurposeCount(int* count) override
    {
        *count = purposes;
        return true;
    }
    bool PrintTestImage(const ChartPrint& print, int imageKind, const std::atomic<bool>*) override
    {
        // Runs before the print is recorded and before printResult is read, so the hook sees the
        // state in the middle of a print and can still change its outcome.
        if (duringPrint) duringPrint();
        testPrints.emplace_back(print, imageKind);
        return printResult;
    }
};
