/*
 * Picks the sequence type for a print operation, runs status and capability queries, and turns a
 * retrieved answer back into XML text. The sequence chosen by operation id drives the exchange and
 * the caller's filter receives the answer. For jobs that need the per-request hook, the body
 * requests form a linked chain, and each is checked against the start answer's pairs before it
 * goes out. The raw filter comes last: it can render only after a sequence has retrieved a
 * response, and its text must be rendered before it is written.
 */
#include "src/quibprint/print_sequences.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "src/shared/comlib_log.h"

// Sends the linked requests in chain order and stops at the first non-zero result, so the requests
// after a failed one are not sent. The job id argument is ignored because each request supplies
// its own. A null request returns kFailure, the value the result starts with.
uint32_t CJobWithEncryptSeq::SendBody(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter,
                                      uint32_t attempt, const std::string&)
{
    std::unique_ptr<CDataSizeFilter> sizeFilter(new (std::nothrow) CDataSizeFilter);
    if (!sizeFilter) {
        COMLIB_LOG('e', 0, "generateDataSizeFilter returned NULL.");
        return resultcode::kFailure;
    }
    uint32_t dataSize = 0;
    uint32_t progress = 0;
    // The options are built from the addresses of the filter and the two counters, so these live
    // outside the loop and outlast the last SendRequest.
    std::vector<TransportCallbackOption> options = BodyOptions(sizeFilter.get(), &dataSize, &progress);

    PairList pairs;
    // Collected once, before the first body request is sent with this same filter, so that each
    // hook sees the start answer's pairs. Without a filter the list stays empty.
    if (filter != nullptr) filter->CollectTopLevelPairs(&pairs, 0);
    uint32_t result = resultcode::kFailure;
    for (CRequest* current = request; current != nullptr; current = current->GetLinkedRequest()) {
        const std::string jobId = current->GetJobId();
        // A non-zero hook result ends the chain before this request is sent; earlier requests have
        // already gone out.
        if (int checked = current->ReservedCheck(jobId, &pairs, auxPair_.first, auxPair_.second); checked != 0)
            return static_cast<uint32_t>(checked);
        result = SendRequest(current, connect, filter, attempt, options.data(), static_cast<uint32_t>(options.size()));
        if (result != 0) return result;
    }
    return result;
}

// Operations 0 and 1, the status and capability queries, have no case of their own and take the
// default, as does an unknown id.
std::unique_ptr<CSequence> CSequenceGenerator::generate(int32_t operationId)
{
    switch (operationId) {
    case 2:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 21:
    case 22: return std::unique_ptr<CSequence>(new (std::nothrow) CJobSeq(0, false));
    case 4:
    case 5:
    case 23: return std::unique_ptr<CSequence>(new (std::nothrow) CJobWithEncryptSeq);
    default: return std::unique_ptr<CSequence>(new (std::nothrow) CSimpleSeq(0, false));
    }
}

uint32_t RunPrintRequest(const PrinterConnectInfo* connect, int32_t operationId, CResponseFilter* filter)
{
    if (operationId != 0 && operationId != 1) {
        COMLIB_LOG('d', 0, "this method supports only GetStatus and GetCapability.");
        return resultcode::kFailure;
    }
    std::unique_ptr<CSequence> sequence = CSequenceGenerator::generate(operationId);
    if (!sequence) {
        COMLIB_LOG('e', 0, "failed to generate sequence.");
        return resultcode::kFailure;
    }
    CSimpleRequest request("print", operationId, sequence->GetJobDescription(), kPhaseStart);
    return sequence->startAll(&request, connect, filter);
}

CRawFilter::~CRawFilter()
{
    std::free(text_);
}

// Drops any earlier text first, so it can be called again; after a failure the text is null and
// the size 0.
uint32_t CRawFilter::setup()
{
    std::free(text_);
    text_ = nullptr;
    size_ = 0;
    const cmdspec_t* document = GetResponseNode(0);
    if (GetResponseCount() == 0 || document == nullptr) {
        COMLIB_LOG('e', 0, "CRawFilter::setup() called while response is not retrieved.");
        return resultcode::kFailure;
    }
    char* prefix = strdup(kVendorNamespacePrefix);
    char* uri = strdup(VendorNamespaceUri().c_str());
    if (prefix == nullptr || uri == nullptr) {
        std::free(prefix);
        std::free(uri);
        COMLIB_LOG('e', 0, "memory shortage in CRawFilter::setup.");
        return resultcode::kNoMemory;
    }
    const TransportNamespace names[1] = {{prefix, uri}};
    // From here on each return goes through this helper, which releases both namespace copies.
    auto finish = [&](uint32_t result) {
        std::free(prefix);
        std::free(uri);
        return result;
    };

    // Rendering takes two passes: a null buffer of size 0 asks for the length, then the real
    // buffer is filled. If 500 is needed, 501 bytes are allocated but 500 are offered.
    uint32_t needed = 0;
    int code = CMorletMng::CreateXMLfromCmdSpec(document, nullptr, 0, &needed, names, 1);
    if (code != 0) {
        COMLIB_LOG('e', static_cast<uint32_t>(code), "CreateXMLfromCmdSpec for size query failed.");
        return finish(MapMorletErrorCode(code));
    }
    // One byte more than asked, so that an empty text still has a buffer.
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(needed) + 1));
    if (buffer == nullptr) {
        COMLIB_LOG('e', 0, "memory shortage in CRawFilter::setup [%d bytes].", static_cast<int>(needed));
        return finish(resultcode::kNoMemory);
    }
    uint32_t written = 0;
    code = CMorletMng::CreateXMLfromCmdSpec(document, buffer, needed, &written, names, 1);
    if (code != 0) {
        std::free(buffer);
        COMLIB_LOG('e', static_cast<uint32_t>(code), "CreateXMLfromCmdSpec failed.");
        return finish(MapMorletErrorCode(code));
    }
    text_ = buffer;
    // Caps the size at what was offered: with 500 needed, a reported 520 is stored as 500.
    size_ = written <= needed ? written : needed;
    return finish(0);
}

uint32_t CRawFilter::write(const char* path)
{
    return CResponseWriter::write(path, text_ != nullptr ? text_ : "", size_);
}
