/*
 * Finds the print queues that belong to the view's printer and, after optional questions to the
 * user, launches an external driver utility for one of them. Both public entry points go through
 * FindQueues, so the offer and the start rest on the same lookup. The constructor registers the
 * presenter with the view and the destructor withdraws it, so a non-null view must outlive the
 * presenter.
 */
#include "common/update_send/update_result_presenter.h"

#include "common/analytics/alm_admin.h"
#include "common/foundation/message_box.h"
#include "common/update_send/driver_queues.h"
#include "platform/module_loader.h"

CUpdateResultPresenter::CUpdateResultPresenter(IUpdateResultView* view, QueueSourceFactory queues,
                                               platform::ProcessLauncher* launcher)
    : view_(view), queues_(std::move(queues)), launcher_(launcher)
{
    // Calling an empty std::function throws, so FindQueues relies on this default being set here.
    if (!queues_) queues_ = [] { return pdiscovery::MakeCupsQueueSource(); };
    if (launcher_ == nullptr) launcher_ = &platform::DefaultLauncher();
    if (view_ != nullptr) view_->SetPresenter(this);
}

CUpdateResultPresenter::~CUpdateResultPresenter()
{
    if (view_ != nullptr) view_->SetPresenter(nullptr);
}

bool CUpdateResultPresenter::FindQueues(std::vector<std::string>* queues)
{
    if (view_ == nullptr) return false;
    // The source is made anew for each lookup and freed on return; a null source counts as a
    // failed lookup.
    const std::unique_ptr<pdiscovery::PrintQueueSource> source = queues_();
    return source != nullptr &&
           update_send::FindPrintQueuesByDriver(view_->GetModelName(), view_->GetPortName(), *source, queues);
}

bool CUpdateResultPresenter::HasPrintQueue()
{
    std::vector<std::string> queues;
    return FindQueues(&queues) && !queues.empty();
}

void CUpdateResultPresenter::StartDriverUtility()
{
    std::vector<std::string> queues;
    // Getting past this line also proves view_ non-null, since FindQueues fails without a view;
    // the calls below rely on that.
    if (!FindQueues(&queues) || queues.empty()) return;
    if (confirm != 0 && view_->ShowMessage(kUpdateDriverMediaQuestionId, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    std::string queue = queues.front();
    if (queues.size() > 1) {
        if (view_->SelectPrintQueue(queues) != IDOK) return;
        queue = view_->GetSelectedPrintQueue();
    }
    if (confirm != 0) view_->ShowMessage(kUpdateDriverMediaHowToId, MB_OK | MB_ICONINFORMATION);
    CAlmAdmin::GetInstance().CountUp("StartDriverUtilityUI");
    if (!StartPrinterDriverUtility(queue)) view_->ShowMessageBox(kLaunchDriverUtilityFailedId, MB_OK | MB_ICONERROR);
}

bool CUpdateResultPresenter::StartPrinterDriverUtility(const std::string& queue)
{
    const std::filesystem::path folder = platform::ProgramFolder();
    if (folder.empty() || queue.empty()) return false;
    // The queue name is one argument of its own: no quoting to get wrong.
    return launcher_->Launch({(folder / "qunpdrvutl").string(), "-p", queue}, false).started;
}
