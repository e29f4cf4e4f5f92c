#pragma once

// ULVO requests: one command to a printer (service, operation, phase,
// parameters, application data, job identifier) and the command spec the
// transport takes.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outside/transport/qunbclmorlet.h"

class CResponseFilter;
class CRequest;

// Phases of a job; the phase selects the operation name.
enum : int32_t { kPhaseStart = 0, kPhaseBody = 1, kPhaseEnd = 2 };

// Job-identifier modes: the printer assigns it (0), the host does (1), or
// the operation has none (2).
enum : int { kJobIdByPrinter = 0, kJobIdByHost = 1, kJobIdNone = 2 };

// Name of an operation in a phase (1 body, 2 end, any other value start);
// empty for an identifier the table lacks.
std::string_view OperationName(int32_t operationId, int32_t phase);
int JobIdMode(int32_t operationId);

// One element of a parameter list or tree.
class node_t {
public:
    node_t() = default;
    node_t(std::string name, std::string value, bool flag = false);

    // Ignored for an empty name; replaces an existing value.
    void SetAttribute(std::string_view name, std::string_view value);
    void SetAttributePair(const std::pair<std::string, std::string>& pair);
    void AddChild(const node_t& child);
    void SetFlag(bool flag) { flag_ = flag; }

    const std::string& GetName() const { return name_; }
    const std::string& GetValue() const { return value_; }
    size_t GetChildCount() const { return children_.size(); }
    // Null when out of range.
    const node_t* GetChild(size_t index) const;
    size_t GetAttributeCount() const { return attributes_.size(); }
    // In key order; two empty texts when out of range.
    std::pair<std::string, std::string> GetAttribute(size_t index) const;
    bool GetFlag() const { return flag_; }

private:
    std::string name_;
    std::string value_;
    std::map<std::string, std::string> attributes_;
    std::vector<node_t> children_;
    bool flag_ = false;
};

using NodeList = std::vector<node_t>;
using PairList = std::vector<std::pair<std::string, std::string>>;

// Inserts a copy of `node` into `list` at its place in the parameter order.
// Refuses an empty name; unless duplicates are allowed, refuses a name that
// is present (replace off) or removes every entry of that name first.
bool InsertParamNode(NodeList& list, const node_t& node, bool replace, bool allowDuplicates);

// Builds the transport form of the nodes (texts duplicated, arrays zeroed);
// an empty list gives null and 0. False when memory runs out, with nothing
// left allocated.
bool BuildTransportNodes(const NodeList& nodes, transport_node_t** out, uint32_t* count);
void FreeTransportNodes(transport_node_t* nodes, uint32_t count);

// Owns one command spec that a request filled; frees its node tree (never
// the application data, which stays the request's).
class cmdspec_autoptr {
public:
    cmdspec_autoptr();
    ~cmdspec_autoptr();
    cmdspec_autoptr(const cmdspec_autoptr&) = delete;
    cmdspec_autoptr& operator=(const cmdspec_autoptr&) = delete;

    cmdspec_t* get() { return &spec_; }

private:
    cmdspec_t spec_{};
};

// Checks a response after a successful exchange; not owned by the request.
class CResponseHandler {
public:
    virtual ~CResponseHandler() = default;
    virtual uint32_t CheckResponse(CResponseFilter* filter, CRequest* request) = 0;
};

class CRequest {
public:
    // `service` may be null. The description becomes "ulvo:job_description"
    // (a free-text parameter) when it is not empty.
    CRequest(const char* service, int32_t operationId, const char* jobDescription, int32_t phase);
    virtual ~CRequest();
    CRequest(const CRequest&) = delete;
    CRequest& operator=(const CRequest&) = delete;

    // Same service, operation, description and phase, a fresh job identifier,
    // and the "ulvo:jobID" text when this request has one. Null when memory
    // runs out.
    virtual std::unique_ptr<CRequest> Clone() const = 0;
    // Fills the owned spec and gives it, whether or not filling succeeded.
    virtual cmdspec_t* FillAutoCommandSpec(cmdspec_autoptr& spec);
    // Fills the spec; null at the first failure.
    virtual cmdspec_t* FillCommandSpec(cmdspec_t* spec) = 0;
    virtual std::string GetOperationName() const;
    virtual const char* GetServiceType() const;
    virtual bool AddParams(const NodeList& nodes);
    virtual bool AddParamNode(const node_t& node);
    virtual bool addParam(const char* name, const char* value);
    virtual bool AddRepeatableParamNode(const node_t& node);
    virtual bool AddJobParamNode(const node_t& node);
    virtual bool SetAppData(const void* data, uint32_t size);
    virtual bool setAppDataPath(const char* path, uint32_t memSize);
    virtual void SetLinkedRequest(CRequest* request);
    virtual int EvaluateResponsePairs(const PairList* pairs, int32_t first, int32_t second);
    virtual bool CanSendAsStart();
    virtual bool setJobId(const char* jobId);
    virtual std::string GetJobId() const;
    virtual void NextJobId();
    virtual void SetPhase(int32_t phase);
    virtual int32_t GetOperationId() const;
    virtual CRequest* GetLinkedRequest() const;
    virtual void SetFlag(bool flag);
    virtual bool GetFlag() const;
    virtual void SetResponseHandler(CResponseHandler* handler);
    virtual CResponseHandler* GetResponseHandler() const;
    virtual int ReservedCheck(const std::string& jobId, const PairList* pairs, int32_t first, int32_t second);
    virtual std::string GetReservedText() const;
    // Parameters of the spec; 0, or 7 when memory runs out.
    virtual uint32_t BuildParamSet(cmdspec_t* spec);
    virtual int GetJobIdMode() const;
    // Index of the first parameter of that name; the parameter count when
    // there is none or the name is null.
    virtual size_t FindParam(const char* name) const;
    virtual void NewJobId();
    virtual bool IsValidJobId(uint32_t jobId) const;

    int32_t GetPhase() const { return phase_; }
    uint32_t GetJobIdNumber() const { return jobId_; }
    const NodeList& GetParams() const { return params_; }
    const std::string& GetJobDescription() const { return jobDescription_; }

protected:
    std::optional<std::string> service_;
    int32_t operationId_;
    int32_t phase_;
    NodeList params_;
    NodeList jobParams_;
    std::unique_ptr<uint8_t[]> appData_;
    uint32_t appDataSize_ = 0;
    std::optional<std::string> appDataPath_;
    uint32_t memSize_ = 0;
    std::string jobDescription_;
    uint32_t jobId_ = 0;
    CRequest* linked_ = nullptr;
    CResponseHandler* responseHandler_ = nullptr;
    bool flag_ = false;
};

class CSimpleRequest : public CRequest {
public:
    CSimpleRequest(const char* service, int32_t operationId, const char* jobDescription, int32_t phase);

    std::unique_ptr<CRequest> Clone() const override;
    cmdspec_t* FillCommandSpec(cmdspec_t* spec) override;
};

// Replaces the random source of job identifiers (nullptr restores the
// system's): a draw gives true and a value, or false for a failed draw.
using JobIdRandomSource = bool (*)(uint32_t* value);
void SetJobIdRandomSourceForTesting(JobIdRandomSource source);
