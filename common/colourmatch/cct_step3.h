#pragma once

// Step 3 of the colour-matching wizard: the source and destination
// measurement files and the Lab sets read from them.

#include <cstdint>
#include <string>
#include <vector>

#include "common/colourmatch/cct_messages.h"
#include "glissor/quneGlissor.h"

class CEditCustomCctStep3Presenter;

inline constexpr uint32_t IDS_ECI_MSG_ERR_WRONG_FILEINFO = 1380;
inline constexpr uint32_t IDS_ECC_CCT_MSG_SAME_MEASUREMENT = 5202;
// "The file holds %d patches, the chart %d": said at the file, not when the
// table is built, so the operator can choose another one.
inline constexpr uint32_t kCctMsgTooFewPatches = 37002;

// The text of kCctMsgTooFewPatches for a file of `sets` Lab sets.
std::string CctTooFewPatchesText(size_t sets);

// Reads every Lab set of a measurement file in file order, three doubles a
// set. False when the file cannot be read as Lab data.
class ICctLabReader {
public:
    virtual ~ICctLabReader() = default;
    virtual bool ReadLab(const std::string& path, std::vector<double>* lab) = 0;
};

// Through the CGATS library beside the program, one parse per file: the
// count and the data come from the same read, so they cannot disagree.
class CQunicdlLabReader : public ICctLabReader {
public:
    bool ReadLab(const std::string& path, std::vector<double>* lab) override;
};

class IEditCustomCctStep3View : public ICctModalPage {
public:
    virtual void SetPresenter(CEditCustomCctStep3Presenter* presenter) = 0;
    virtual std::string GetSrcFilePath() = 0;
    virtual std::string GetDstFilePath() = 0;
    virtual void SetSrcFilePath(const std::string& path) = 0;
    virtual void SetDstFilePath(const std::string& path) = 0;
    virtual void EnableNext(bool enable) = 0;
    virtual int ShowMessage(const CctMessageText& text, uint32_t style) = 0;
    virtual int ShowMessageBox(const CctMessageText& text, uint32_t style) = 0;
    // Empty when the user cancels.
    virtual std::string BrowseMeasurementFile() = 0;
    virtual void LoadPicture() = 0;
};

class CEditCustomCctStep3Presenter {
public:
    CEditCustomCctStep3Presenter(IEditCustomCctStep3View* view, ICctLabReader& reader);
    CEditCustomCctStep3Presenter(const CEditCustomCctStep3Presenter&) = delete;
    CEditCustomCctStep3Presenter& operator=(const CEditCustomCctStep3Presenter&) = delete;
    virtual ~CEditCustomCctStep3Presenter();

    virtual void Init();
    virtual bool GetSrcLabData(CC_GAMUT* gamut);
    virtual bool GetDstLabData(CC_GAMUT* gamut);
    virtual void OnBrowseSrc();
    virtual void OnBrowseDst();
    virtual bool OnNext();
    virtual void OnBack();
    virtual void UpdateNext();
    virtual std::string GetSrcFilePath() const { return src_.path; }
    virtual std::string GetDstFilePath() const { return dst_.path; }

    uint32_t SrcLabCount() const { return static_cast<uint32_t>(src_.lab.size() / 3); }
    uint32_t DstLabCount() const { return static_cast<uint32_t>(dst_.lab.size() / 3); }

private:
    // A path field and what was read for it. `readPath` names the file the
    // Lab sets came from; the sets go on only while the field still shows it.
    struct Measurement {
        std::string path;
        std::string readPath;
        std::vector<double> lab;
    };

    void Browse(Measurement& m, bool source);
    bool Read(Measurement& m, const std::string& path);
    bool CopyLab(const Measurement& m, CC_GAMUT* gamut, const char* overText);
    void TakeFields();

    IEditCustomCctStep3View* view_;
    ICctLabReader& reader_;
    Measurement src_;
    Measurement dst_;
};
