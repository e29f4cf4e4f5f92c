/*
 * Turns two measurement files, source and destination, into Lab sets and copies them into the
 * gamut structures that the caller supplies. A path arrives by browsing or by typing; both ways
 * end in Read, which asks the reader for the sets and keeps them only if there are enough. Each
 * side remembers the path shown and the path actually read, and its sets count only while the two
 * agree. OnNext therefore has to succeed before the Lab data is fetched, as it is the step that
 * reads typed paths.
 */
#include "common/colourmatch/cct_step3.h"

#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"
#include "platform/module_loader.h"
#include "src/cdl/libs/qunicdl.h"

#define STEP3_LOG(...) \
    WriteAppLog(APP_LOG_ERROR, "EditCustomCctStep3Presenter", __LINE__, 0, nullptr, nullptr, __VA_ARGS__)

// On a false return a non-null vector is left empty, so a caller cannot pick up half a file.
bool CQunicdlLabReader::ReadLab(const std::string& path, std::vector<double>* lab)
{
    if (lab == nullptr) {
        STEP3_LOG("pNumOfLabData is NULL");
        return false;
    }
    lab->clear();
    // Static, so its address lies in this module's image and not on the stack.
    static const int anchor = 0;
    platform::DynamicLibrary library = platform::DynamicLibrary::Beside("qunicdl.dll", &anchor);
    if (!library.IsLoaded()) {
        STEP3_LOG("fail LoadSpectrophotometerDll");
        return false;
    }
    auto* create = library.Function<decltype(VRXCDL_CreateCGATSInstance)>("VRXCDL_CreateCGATSInstance");
    if (create == nullptr) {
        STEP3_LOG("pCreateCGATS is NULL");
        return false;
    }
    void* handle = create();
    if (handle == nullptr) {
        STEP3_LOG("fail VRXCDL_CreateCGATSInstance");
        return false;
    }
    // From here a handle exists, so failures set no result and fall through to the destroy call
    // instead of returning early.
    bool ok = false;
    auto* read = library.Function<decltype(VRXCDL_ReadCGATS)>("VRXCDL_ReadCGATS");
    auto* getLab = library.Function<decltype(VRXCDL_GetLAB)>("VRXCDL_GetLAB");
    if (read == nullptr) {
        STEP3_LOG("pReadCGATS is NULL");
    } else if (read(handle, path.c_str(), VRXCDL_KIND_LAB) != 0) {
        STEP3_LOG("fail VRXCDL_ReadCGATS");
    } else if (getLab == nullptr) {
        STEP3_LOG("pGetLAB is NULL");
    } else {
        uint32_t count = 0;
        // With no buffer the call only reports how many sets there are; a count of 100 then needs
        // room for 300 doubles.
        if (getLab(handle, nullptr, &count) != 0) {
            STEP3_LOG("fail VRXCDL_GetLAB");
        } else {
            // The count given with the buffer is its capacity: the library
            // refuses to write more sets than that.
            lab->resize(static_cast<size_t>(count) * 3);
            uint32_t capacity = count;
            // On return the variable holds the number of sets delivered. More than was asked for
            // means the buffer cannot be relied on.
            if (getLab(handle, lab->data(), &capacity) != 0 || capacity > count) {
                STEP3_LOG("fail VRXCDL_GetLAB");
                lab->clear();
            } else {
                // Fewer sets than announced are accepted: 98 delivered out of 100 cuts the vector
                // from 300 to 294 values.
                lab->resize(static_cast<size_t>(capacity) * 3);
                ok = true;
            }
        }
    }
    if (auto* destroy = library.Function<decltype(VRXCDL_DeleteCGATSInstance)>("VRXCDL_DeleteCGATSInstance")) {
        destroy(handle);
    }
    return ok;
}

CEditCustomCctStep3Presenter::CEditCustomCctStep3Presenter(IEditCustomCctStep3View* view, ICctLabReader& reader)
    : view_(view), reader_(reader)
{
}

CEditCustomCctStep3Presenter::~CEditCustomCctStep3Presenter()
{
    // The view holds a plain pointer to this presenter and may outlive it.
    if (view_ != nullptr) view_->SetPresenter(nullptr);
}

void CEditCustomCctStep3Presenter::Init()
{
    if (view_ == nullptr) return;
    view_->SetSrcFilePath(src_.path);
    view_->SetDstFilePath(dst_.path);
    view_->LoadPicture();
}

std::string CctTooFewPatchesText(size_t sets)
{
    std::string text = LoadUiString(kCctMsgTooFewPatches);
    // Each pass replaces the first "%d" still in the text, so the file's count goes in before the
    // chart's. A text with fewer placeholders just takes fewer numbers.
    for (const size_t value : {sets, static_cast<size_t>(TotalGridPoints)}) {
        const size_t at = text.find("%d");
        if (at == std::string::npos) break;
        text.replace(at, 2, std::to_string(value));
    }
    return text;
}

// Nothing in the measurement changes until both checks have passed, so a refused file leaves the
// earlier sets and both paths intact. Browse relies on this.
bool CEditCustomCctStep3Presenter::Read(Measurement& m, const std::string& path)
{
    std::vector<double> lab;
    if (!reader_.ReadLab(path, &lab)) {
        STEP3_LOG("fail GetLAB_Param");
        if (view_ != nullptr) view_->ShowMessage(CctMessageText{IDS_ECI_MSG_ERR_WRONG_FILEINFO}, MB_OK);
        return false;
    }
    // The table needs every patch of the chart; a file that holds fewer
    // is refused here, where another can be chosen, rather than ending the
    // whole run when the table step begins.
    if (lab.size() / 3 < static_cast<size_t>(TotalGridPoints)) {
        STEP3_LOG("too few Lab sets: %zu", lab.size() / 3);
        if (view_ != nullptr) view_->ShowMessageBox(CctMessageText{CctTooFewPatchesText(lab.size() / 3)}, MB_OK);
        return false;
    }
    m.lab = std::move(lab);
    m.readPath = path;
    m.path = path;
    return true;
}

void CEditCustomCctStep3Presenter::Browse(Measurement& m, bool source)
{
    if (view_ == nullptr) return;
    const std::string path = view_->BrowseMeasurementFile();
    if (path.empty()) return;
    // A file that cannot be read leaves the field and its data as they were,
    // so the field always names the file whose sets are held.
    if (!Read(m, path)) return;
    if (source) {
        view_->SetSrcFilePath(m.path);
    } else {
        view_->SetDstFilePath(m.path);
    }
    UpdateNext();
}

void CEditCustomCctStep3Presenter::OnBrowseSrc()
{
    Browse(src_, true);
}

void CEditCustomCctStep3Presenter::OnBrowseDst()
{
    Browse(dst_, false);
}

// Updates the shown paths but not readPath; the difference is how OnNext notices a typed path.
void CEditCustomCctStep3Presenter::TakeFields()
{
    if (view_ == nullptr) return;
    src_.path = view_->GetSrcFilePath();
    dst_.path = view_->GetDstFilePath();
}

bool CEditCustomCctStep3Presenter::OnNext()
{
    TakeFields();
    // Compares the paths as text, so two empty fields are also refused here.
    if (src_.path == dst_.path) {
        if (view_ != nullptr) view_->ShowMessageBox(CctMessageText{IDS_ECC_CCT_MSG_SAME_MEASUREMENT}, MB_OK);
        return false;
    }
    // A path typed into a field names another file than the one read: read
    // that one, so the sets that go on are those of the path shown.
    for (Measurement* m : {&src_, &dst_}) {
        if (m->path != m->readPath) {
            // A copy, because Read takes the path by reference and assigns to m->path itself.
            const std::string typed = m->path;
            if (!Read(*m, typed)) {
                // The field keeps the typed path while the old sets are dropped. The empty
                // readPath makes the next OnNext try the file again.
                m->lab.clear();
                m->readPath.clear();
                return false;
            }
        }
    }
    return true;
}

void CEditCustomCctStep3Presenter::OnBack()
{
    // Keeps what the fields show without reading it; a path typed here is read by a later OnNext.
    TakeFields();
}

void CEditCustomCctStep3Presenter::UpdateNext()
{
    if (view_ == nullptr) return;
    // Asks only that both fields hold some text; whether the files can be used is settled in
    // OnNext.
    view_->EnableNext(!view_->GetSrcFilePath().empty() && !view_->GetDstFilePath().empty());
}

// The caller provides the points array and sets count to the sets it has room for. The first count
// sets are copied and further ones are ignored: a count of 2 takes the first 6 values.
bool CEditCustomCctStep3Presenter::CopyLab(const Measurement& m, CC_GAMUT* gamut, const char* overText)
{
    if (gamut == nullptr) {
        STEP3_LOG("pLab is NULL");
        return false;
    }
    if (gamut->points == nullptr) {
        STEP3_LOG("lpGamutData is NULL");
        return false;
    }
    // Only sets read for the path that goes on count.
    const size_t sets = m.readPath == m.path ? m.lab.size() / 3 : 0;
    // The loop below reads count * 3 values, so a shorter vector would be read past its end.
    if (sets < gamut->count) {
        STEP3_LOG("%s", overText);
        return false;
    }
    for (size_t i = 0; i < static_cast<size_t>(gamut->count) * 3; ++i) {
        gamut->points[i] = static_cast<float>(m.lab[i]);
    }
    return true;
}

bool CEditCustomCctStep3Presenter::GetSrcLabData(CC_GAMUT* gamut)
{
    return CopyLab(src_, gamut, "m_srcLabCount is over TotalGridPoints");
}

bool CEditCustomCctStep3Presenter::GetDstLabData(CC_GAMUT* gamut)
{
    return CopyLab(dst_, gamut, "m_dstLabCount is over TotalGridPoints");
}
