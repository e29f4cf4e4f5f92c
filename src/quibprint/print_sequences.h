#pragma once

// What the print library adds to its copy of the command core: the sequence
// factory, the job sequence with its per-request hook, the runner of the
// print status and capability queries, and the raw filter that renders a
// printer's answer back into XML.

#include <cstdint>
#include <memory>

#include "src/ulvoseq/response_filter.h"
#include "src/ulvoseq/sequence.h"

// The print library's sequences carry no job description: none of its
// requests sends "ulvo:job_description".
class CJobWithEncryptSeq : public CJobSeq {
public:
    CJobWithEncryptSeq() : CJobSeq(0, false) {}

    // Calls each body request's ReservedCheck with the start answer's pairs
    // before sending it.
    uint32_t SendBody(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter,
                      uint32_t attempt, const std::string& jobId) override;
};

class CSequenceGenerator {
public:
    // Null when the object cannot be allocated.
    static std::unique_ptr<CSequence> generate(int32_t operationId);
};

// One GetStatus (1) or GetCapability (0) of service "print".
uint32_t RunPrintRequest(const PrinterConnectInfo* connect, int32_t operationId, CResponseFilter* filter);

class CRawFilter : public CResponseFilter, public CResponseWriter {
public:
    ~CRawFilter() override;
    // Renders the first response document as XML text.
    virtual uint32_t setup();
    virtual uint32_t write(const char* path);
    using CResponseWriter::write;

    const char* Text() const { return text_; }
    uint32_t Size() const { return size_; }

private:
    char* text_ = nullptr;
    uint32_t size_ = 0;
};
