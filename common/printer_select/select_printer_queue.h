#pragma once

// The print-queue choice: the presenter only connects itself to the view
// for one selection; the dialog lists the names and hands back the chosen
// one by position (equal names stay apart).

#include <string>
#include <vector>

class CSelectPrinterQueuePresenter;

class ISelectPrinterQueueView {
public:
    virtual ~ISelectPrinterQueueView() = default;
    virtual void SetPresenter(CSelectPrinterQueuePresenter* presenter) = 0;
    virtual std::string GetSelectedQueue() = 0;
    virtual void SetQueueList(const std::vector<std::string>& names) = 0;
};

class CSelectPrinterQueuePresenter {
public:
    explicit CSelectPrinterQueuePresenter(ISelectPrinterQueueView* view) : view_(view)
    {
        if (view_ != nullptr) view_->SetPresenter(this);
    }
    virtual ~CSelectPrinterQueuePresenter()
    {
        if (view_ != nullptr) view_->SetPresenter(nullptr);
    }
    CSelectPrinterQueuePresenter(const CSelectPrinterQueuePresenter&) = delete;
    CSelectPrinterQueuePresenter& operator=(const CSelectPrinterQueuePresenter&) = delete;

private:
    ISelectPrinterQueueView* view_;
};
