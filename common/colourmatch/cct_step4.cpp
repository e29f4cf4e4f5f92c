#include "common/colourmatch/cct_step4.h"

#include <cctype>
#include <cstdio>
#include <system_error>

#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"
#include "common/testprint/image_admin.h"

#define STEP4_LOG(code, ...)                                                                                      \
    WriteAppLog(APP_LOG_ERROR, "EditCustomCctStep4Presenter", __LINE__, static_cast<unsigned>(code), nullptr, \
                nullptr, __VA_ARGS__)

namespace fs = std::filesystem;

inline constexpr uint32_t kStep4GuideFirst = 5133;
inline constexpr uint32_t kStep4GuideSecond = 5184;

bool CheckSizeOfTiffImage(const std::string& path)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return false;
    const uintmax_t size = fs::file_size(path, error);
    return !error && size <= 4'000'000'000ULL;
}

bool CheckFormatOfTiffImage(const std::string& path)
{
    CImageAdmin admin;
    bool uncompressed = false;
    return admin.IsUncompressedTiff(path, &uncompressed) && admin.IsRgb24Image(path);
}

bool IsTiffExtension(const std::string& path)
{
    return gls_wrap::HasTiffExtension(path);
}

CEditCustomCctStep4Presenter::CEditCustomCctStep4Presenter(IEditCustomCctStep4View* view, ICctStep4Media& media,
                                                           CctTableBuilder builder)
    : view_(view), media_(media), tables_(std::move(builder))
{
    if (view_ != nullptr) {
        view_->SetPresenter(this);
        view_->ResetOptions();
    }
}

CEditCustomCctStep4Presenter::~CEditCustomCctStep4Presenter()
{
    if (view_ != nullptr) view_->SetPresenter(nullptr);
}

void CEditCustomCctStep4Presenter::Init()
{
    if (view_ == nullptr) return;
    view_->SetImageType(imageType_);
    view_->SetImagePath(imagePath_);
    const std::string first = LoadUiString(kStep4GuideFirst);
    const std::string second = LoadUiString(kStep4GuideSecond);
    if (!first.empty() && !second.empty()) view_->SetGuideText(first + second);
}

void CEditCustomCctStep4Presenter::OnBack()
{
    if (view_ == nullptr) return;
    imageType_ = view_->GetImageType();
    imagePath_ = view_->GetImagePath();
}

void CEditCustomCctStep4Presenter::OnBrowse()
{
    if (view_ == nullptr) return;
    const std::string path = view_->BrowseImageFile();
    if (path.empty()) return;
    if (view_->GetImageType() != IMAGE_TYPE_USER_IMAGE) {
        view_->SetImagePath(path);
        return;
    }
    if (!IsTiffExtension(path)) {
        // Taken all the same, as the user may know better; nothing sends it
        // as print data unchecked (the print checks it again).
        view_->ShowMessageBox(CctMessageText{IDS_ECC_CCT_MSG_NOT_TIFF}, MB_OK);
        view_->SetImagePath(path);
        return;
    }
    if (!CheckSizeOfTiffImage(path)) {
        STEP4_LOG(0, "fail CheckSizeOfTiffImage");
        view_->ShowMessage(CctMessageText{IDS_ECC_CCT_MSG_TIFF_TOO_LARGE}, MB_OK);
        return;
    }
    if (!CheckFormatOfTiffImage(path)) {
        STEP4_LOG(0, "fail CheckFormatOfTiffImage");
        view_->ShowMessage(CctMessageText{IDS_ECC_CCT_MSG_TIFF_FORMAT}, MB_OK);
        return;
    }
    view_->SetImagePath(path);
}

void CEditCustomCctStep4Presenter::OnOption()
{
    if (view_ != nullptr) view_->ShowOptionDialog(&flags_);
}

bool CEditCustomCctStep4Presenter::SetOptionFlags(std::array<int, 10>* record, const std::array<bool, 10>& values)
{
    if (record == nullptr) return false;
    for (size_t i = 0; i < record->size(); ++i) (*record)[i] = values[i] ? 1 : 0;
    return true;
}

bool CEditCustomCctStep4Presenter::GetOptionSettings(std::array<std::string, 5>* texts, std::array<int, 10>* flags)
{
    if (texts == nullptr) {
        STEP4_LOG(0, "pColor_c is NULL");
        return false;
    }
    if (flags == nullptr) {
        STEP4_LOG(0, "pOpprm is NULL");
        return false;
    }
    if (view_ == nullptr) return false;
    *texts = {std::to_string(view_->GetOptionCyan()), std::to_string(view_->GetOptionMagenta()),
              std::to_string(view_->GetOptionYellow()), std::to_string(view_->GetOptionBrightness()),
              std::to_string(view_->GetOptionContrast())};
    *flags = flags_;
    return true;
}

void CEditCustomCctStep4Presenter::UpdateFinish()
{
    if (view_ == nullptr) return;
    const int type = view_->GetImageType();
    view_->EnableFinish(type == IMAGE_TYPE_DEFAULT_CHART || (type == IMAGE_TYPE_USER_IMAGE && !view_->GetImagePath().empty()));
}

void CEditCustomCctStep4Presenter::UpdateBrowse()
{
    if (view_ != nullptr) view_->EnableBrowse(view_->GetImageType() == IMAGE_TYPE_USER_IMAGE);
}

void CEditCustomCctStep4Presenter::UpdateImagePath()
{
    if (view_ != nullptr) view_->EnableImagePath(view_->GetImageType() == IMAGE_TYPE_USER_IMAGE);
}

void CEditCustomCctStep4Presenter::UpdatePrint()
{
    if (view_ == nullptr) return;
    view_->EnablePrint(view_->GetImageType() != IMAGE_TYPE_USER_IMAGE || !view_->GetImagePath().empty());
}

void CEditCustomCctStep4Presenter::UpdatePreview()
{
    if (view_ == nullptr) return;
    view_->EnablePreview(view_->GetImageType() != IMAGE_TYPE_USER_IMAGE || !view_->GetImagePath().empty());
}

CCMatchAdjust CEditCustomCctStep4Presenter::Adjustments()
{
    if (view_ == nullptr) return {};
    return CCMatchAdjust{view_->GetOptionCyan(), view_->GetOptionMagenta(), view_->GetOptionYellow(),
                         view_->GetOptionContrast(), view_->GetOptionBrightness()};
}

int CEditCustomCctStep4Presenter::CreateColorMatchingTable(int kind)
{
    const std::string folder = media_.MiniPopDirPath(kind);
    if (folder.empty()) {
        STEP4_LOG(0, "fail GetMiniPOPDirPath");
        return kCctTableFailure;
    }
    const std::string radoda = media_.RadodaFilePath(kind);
    if (radoda.empty()) {
        STEP4_LOG(0, "fail GetRADODAFilePath");
        return kCctTableFailure;
    }
    if (srcGamut_ == nullptr || dstGamut_ == nullptr) return kCctTableFailure;
    std::vector<uint16_t> table;
    bool regenerated = false;
    const int code = tables_.CreateAdjustTable(*srcGamut_, *dstGamut_, flags_, Adjustments(), &table, &regenerated);
    if (code != 0) {
        STEP4_LOG(code, "fail CCMatch_CreateColorMatchingAdjustTBL");
        return code == CCMATCH_INVALID_GAMUT ? kCctTableRefused : kCctTableFailure;
    }
    return WriteCctLutFiles(folder, radoda, priority_, selectedQuality_, table);
}

bool CEditCustomCctStep4Presenter::OnFinish()
{
    if (view_ == nullptr) return false;
    const int code = view_->RunRegistration();
    if (code == kCctTableSuccess) return true;
    if (!media_.RestoreMiniPop()) STEP4_LOG(0, "fail RestoreMiniPop");
    view_->ShowMessage(CctMessageText{code == kCctTableRefused ? IDS_ECC_CCT_MSG_TABLE_REFUSED
                                                                : IDS_ECC_CCT_MSG_REGISTER_FAILED},
                       MB_OK);
    return false;
}

void CEditCustomCctStep4Presenter::ApplyKeepOnlySelected()
{
    if (!keepOnlySelected_) return;
    if (!media_.KeepOnlySelectedQuality(priority_, selectedQuality_)) STEP4_LOG(0, "failed to remove quality.");
}

bool CEditCustomCctStep4Presenter::GetSrcImgPath(std::string* path)
{
    if (path == nullptr || view_ == nullptr) return false;
    const int type = view_->GetImageType();
    if (type == IMAGE_TYPE_USER_IMAGE) {
        *path = view_->GetImagePath();
    } else if (type == IMAGE_TYPE_DEFAULT_CHART) {
        *path = (media_.ProgramFolder() / kCctDefaultChartName).string();
    } else {
        STEP4_LOG(type, "IMAGE_TYPE is unknown.");
        return false;
    }
    std::error_code error;
    if (path->empty() || !fs::is_regular_file(*path, error)) {
        STEP4_LOG(0, "[%s] is Illegal file path.", path->c_str());
        return false;
    }
    return true;
}

void CEditCustomCctStep4Presenter::OnPreview()
{
    if (view_ == nullptr) return;
    std::string source;
    if (!GetSrcImgPath(&source)) {
        STEP4_LOG(0, "fail get srcImgPath.");
        return;
    }
    bool generated = false;
    gls_wrap::GlissorWrapper wrapper(&generated);
    if (!generated) {
        STEP4_LOG(0, "Generation failed GlissorWrapper.");
        return;
    }
    const gls_wrap::IMAGE_ERROR check = wrapper.CheckCanProcessedImage(source);
    if (check == gls_wrap::IMAGE_ERR_EXTENSION) {
        STEP4_LOG(1, "glissor unsupported image extension.");
        view_->ShowMessage(CctMessageText{IDS_ECC_CCT_MSG_PREVIEW_EXTENSION}, MB_OK);
        return;
    }
    if (check == gls_wrap::IMAGE_ERR_SIZE) {
        STEP4_LOG(2, "glissor unsupported image size.");
        view_->ShowMessage(CctMessageText{IDS_ECC_CCT_MSG_PREVIEW_SIZE}, MB_OK);
        return;
    }
    if (check != gls_wrap::IMAGE_OK) {
        STEP4_LOG(check, "unknown IMAGE_ERROR CheckCanProcessedImage().");
        view_->ShowMessageBox(CctMessageText{uint32_t{1329}}, MB_OK);
        return;
    }
    if (!view_->RunPreviewGeneration()) {
        STEP4_LOG(0, "Failed to generate preview image.");
        view_->ShowMessageBox(CctMessageText{IDS_ECC_CCT_MSG_ERR_PREVIEW_IMAGE}, MB_OK);
        return;
    }
    view_->ShowPreview(previewPaths_);
}

bool CEditCustomCctStep4Presenter::GeneratePreviewImages()
{
    bool generated = false;
    gls_wrap::GlissorWrapper wrapper(&generated);
    if (!generated) {
        STEP4_LOG(0, "Generation failed GlissorWrapper.");
        return false;
    }
    CctPreviewRequest request;
    if (!GetSrcImgPath(&request.source)) {
        STEP4_LOG(0, "fail get srcImgPath.");
        return false;
    }
    const auto temp = media_.TempFolder();
    std::error_code error;
    if (!temp || temp->empty() || !fs::is_directory(*temp, error)) {
        STEP4_LOG(0, "fail get TvlTempDir.");
        return false;
    }
    const fs::path folder = *temp / "previewImage";
    if (!fs::is_directory(folder, error) && !fs::create_directories(folder, error)) {
        STEP4_LOG(0, "[%s] Failed to generate directory.", folder.c_str());
        return false;
    }
    previewPaths_ = CctPreviewImagePaths(folder, request.source);
    request.paths = previewPaths_;
    request.target = srcGamut_;
    request.device = dstGamut_;
    request.flags = flags_;
    request.adjust = Adjustments();
    std::string used;
    if (!GenerateCctPreviewImages(wrapper, images_, tables_, request, &used)) return false;
    lastSourceImage_ = used;
    return true;
}
