/*
 * Repeats a download until the proxy accepts its credentials, and keeps the pair that worked in
 * one process-wide holder. The loop tries the holder's pair if it is marked valid, then no
 * credentials, then a saved pair, then the user's answers. Only kProxyAuthenticationFailed leads
 * to a further try; another result goes straight back to the caller. A pair is marked valid, and
 * stored if wanted, only after a download with it returned kOk. The secret itself is one text:
 * user, line break, password.
 */
#include "common/media_download/download_credentials.h"

#include <algorithm>

#include "platform/secret_store.h"

namespace {

// The secret's name: one per target.
std::string SecretName(const std::string& target)
{
    return "ProxyCredential:" + target;
}

}  // namespace

// ---- the holder ----

c_proxy& c_proxy::GetInstance(const std::string& caption, const std::string& message)
{
    static c_proxy holder;
    static std::once_flag texts;
    // One thread writes the texts while others wait, so later callers get the first texts whatever
    // they pass.
    std::call_once(texts, [&] {
        holder.caption = caption;
        holder.message = message;
    });
    return holder;
}

c_proxy::~c_proxy()
{
    Forget();
}

void c_proxy::Forget()
{
    // Overwritten before release, so no copy lingers in freed memory.
    std::fill(user.begin(), user.end(), '\0');
    std::fill(password.begin(), password.end(), '\0');
    user.clear();
    password.clear();
    // With valid false, the next download skips the holder and starts without credentials.
    valid = false;
    save = false;
}

void c_proxy::ResetForTesting()
{
    Forget();
}

// ---- saved credentials ----

bool SecretServiceCredentials::Lookup(const std::string& target, CredentialAnswer* answer)
{
    std::string value;
    if (answer == nullptr || platform::LookupSecret(SecretName(target), &value) != platform::SecretResult::Done)
        return false;
    // The first line break ends the user name, so the password may hold further breaks:
    // "bob\na\nb" gives user "bob" and password "a\nb". A value without a break or with an empty
    // name is refused, and answer stays as it was.
    const size_t split = value.find('\n');
    if (split == std::string::npos || split == 0) return false;
    answer->user = value.substr(0, split);
    answer->password = value.substr(split + 1);
    // The loop copies this flag to the holder, so a saved pair that works is stored again.
    answer->save = true;
    std::fill(value.begin(), value.end(), '\0');
    return true;
}

bool SecretServiceCredentials::Store(const std::string& target, const std::string& user, const std::string& password)
{
    // A line break would split the pair differently when read back.
    if (user.empty() || user.find('\n') != std::string::npos) return false;
    std::string value = user + "\n" + password;
    const bool stored = platform::StoreSecret(SecretName(target), value) == platform::SecretResult::Done;
    std::fill(value.begin(), value.end(), '\0');
    return stored;
}

// ---- the downloader ----

uint32_t QunhdlProxyDownloader::Download(const std::string& url, const std::string& destination,
                                         const std::string& user, const std::string& password,
                                         IDownloadProgressOwner* owner, uint64_t expectedSize)
{
    return CQunhdlLib::GetInstance().Download(url, destination, user, password, owner, expectedSize);
}

// ---- the loop ----

uint32_t DownloadWithCredentials(const std::string& url, const std::string& destination,
                                 IDownloadProgressOwner* owner, const CredentialPromptTexts* texts,
                                 uint64_t expectedSize, const CredentialServices& services)
{
    if (texts == nullptr) return CQunhdlLib::kFailed;
    return DownloadPromptingForCredentials(url, destination, owner, *texts, expectedSize, services);
}

uint32_t DownloadPromptingForCredentials(const std::string& url, const std::string& destination,
                                         IDownloadProgressOwner* owner, const CredentialPromptTexts& texts,
                                         uint64_t expectedSize, const CredentialServices& services)
{
    QunhdlProxyDownloader defaultDownloader;
    SecretServiceCredentials defaultSaved;
    IProxyDownloader& downloader = services.downloader != nullptr ? *services.downloader : defaultDownloader;
    ISavedCredentials& saved = services.saved != nullptr ? *services.saved : defaultSaved;
    ICredentialPrompt* prompt = services.prompt;
    // An empty function means that nothing can cancel; calling it unchecked would throw
    // std::bad_function_call.
    const auto cancelled = [&] { return services.cancelled && services.cancelled(); };

    c_proxy& holder = c_proxy::GetInstance(texts.caption, texts.message);
    uint32_t result = CQunhdlLib::kFailed;
    if (holder.valid) {
        result = downloader.Download(url, destination, holder.user, holder.password, owner, expectedSize);
        if (result != CQunhdlLib::kProxyAuthenticationFailed) return result;
    }
    // Drops a pair the proxy has just refused, or leftovers of a call that did not succeed. save
    // falls to false too, so the first question starts with the box unticked unless a saved pair
    // was tried before it.
    holder.Forget();
    if (cancelled()) return CQunhdlLib::kCancelled;
    result = downloader.Download(url, destination, {}, {}, owner, expectedSize);
    if (result != CQunhdlLib::kProxyAuthenticationFailed) return result;

    bool alwaysShow = false;
    for (;;) {
        if (cancelled()) return CQunhdlLib::kCancelled;
        CredentialAnswer answer;
        // On the first pass credentials saved in an earlier run answer
        // without a question; once the proxy refused, the user is asked.
        bool answered = !alwaysShow && saved.Lookup(kCredentialTarget, &answer);
        if (!answered) {
            answer = {};
            answer.save = holder.save;
            const CredentialPromptRequest request{holder.caption, holder.message, kCredentialTarget, holder.save,
                                                  alwaysShow};
            answered = prompt != nullptr && prompt->Ask(request, &answer);
        }
        if (!answered) {
            holder.Forget();
            return CQunhdlLib::kCancelled;
        }
        holder.user = answer.user;
        holder.password = answer.password;
        holder.save = answer.save;
        std::fill(answer.password.begin(), answer.password.end(), '\0');
        // A question can stay open for long, so a cancel made meanwhile is caught before the next
        // transfer starts.
        if (cancelled()) {
            holder.Forget();
            return CQunhdlLib::kCancelled;
        }
        result = downloader.Download(url, destination, holder.user, holder.password, owner, expectedSize);
        if (result == CQunhdlLib::kOk) {
            holder.valid = true;
            // Without a secret service they stay in memory for the process.
            if (holder.save) saved.Store(kCredentialTarget, holder.user, holder.password);
            return result;
        }
        // The pair may be right, but it is unproven: valid stays false and nothing is stored.
        if (result != CQunhdlLib::kProxyAuthenticationFailed) return result;
        alwaysShow = true;
    }
}

int DownloadPercent(uint32_t received, uint32_t total)
{
    // Without this return the division would give infinity or NaN, which has no defined conversion
    // to int.
    if (total == 0) return -1;
    const double percent = static_cast<double>(received) / static_cast<double>(total) * 100.0;
    // The cast cuts toward zero: 2 of 3 gives 66.67 and so 66.
    return std::clamp(static_cast<int>(percent), 0, 100);
}
