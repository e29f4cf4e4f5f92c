#pragma once

// Response filters: what the printer answered to one exchange, and the
// questions every service function asks about it. The service libraries
// derive their own filters from CResponseFilter.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outside/transport/qunbclmorlet.h"
#include "src/ulvoseq/request.h"

class CMorletMng;

// Search codes of the element lookups; callers test for kElementFound.
inline constexpr int kElementFound = 30084;
inline constexpr int kElementNotFound = 43;
inline constexpr int kNoResponse = 7600123;

// GetResponseResult.
enum : int { kResponseOk = 0, kResponseNg = 1, kResponseOther = 2, kResponseAbsent = 3 };

using NodeRefs = std::vector<const transport_node_t*>;

// The element's attributes whose name matches, then the element itself,
// then the same for each child in order (names ignoring case). An element
// without an attributes array gives nothing: it is not an element.
NodeRefs CollectElementsByName(const transport_node_t* element, const char* name);
// The node itself when its name matches, then the same for each child in
// order; attributes are not searched.
NodeRefs CollectElementNodesByName(const transport_node_t* node, const char* name);

// Result code of a "ulvo:response_detail" text (null: no detail element).
uint32_t ResponseDetailCode(const char* detail);

class CResponseFilter {
public:
    CResponseFilter();
    virtual ~CResponseFilter();
    // Two filters would free the same documents.
    CResponseFilter(const CResponseFilter&) = delete;
    CResponseFilter& operator=(const CResponseFilter&) = delete;

    // Hooks of derived filters for status reports.
    virtual uint32_t ExtractValueText(std::string& out);
    virtual int ExtractValueNumber(const char* text);

    virtual int GetResponseResult();
    virtual uint32_t GetResponseDetailCode();
    virtual const char* GetResponseDetail();
    virtual const char* GetJobId();
    // Value of the first element of that name (with a child or attribute of
    // childName whose value is childValue, when given); null when none.
    virtual const char* GetElementValue(const char* name, const char* childName = nullptr,
                                        const char* childValue = nullptr);
    virtual const char* GetResultElementName();
    virtual void FreeResponse();
    virtual void AttachResponse(cmdspec_t* documents, uint32_t count, CMorletMng* session);
    virtual void Detach();
    virtual bool SetOwnsSession(bool owns);
    virtual int ReservedHook();
    virtual void ClearNodeList();
    virtual void SetNodeList(std::unique_ptr<PairList> list);
    virtual uint32_t BuildNodeList();
    virtual const PairList* GetNodeList() const;
    virtual void CollectTopLevelPairs(PairList* list, uint32_t documentIndex);
    // All documents' application data, one after the other; the caller owns
    // the buffer. Null for a null size, when memory runs out, or when the
    // total does not fit 32 bits.
    virtual std::unique_ptr<uint8_t[]> GetApplicationData(uint32_t* size);
    virtual void SetExtraResponse(CResponseFilter* other);
    virtual int FindElement(const transport_node_t** out, const char* name, const char* childName,
                            const char* childValue);
    virtual const char* FindDescendantValue(const transport_node_t* element, const char* name);
    virtual const cmdspec_t* GetResponseNode(uint32_t index);
    virtual uint32_t GetResponseCount();
    virtual int FindMatchingElement(const transport_node_t* element, const transport_node_t** out, const char* name,
                                    const char* childName, const char* childValue);
    virtual std::map<const transport_node_t*, const transport_node_t*> BuildParentMap();

    CMorletMng* GetSession() const { return session_; }
    bool OwnsSession() const { return ownsSession_; }

private:
    void DestroySession();

    CMorletMng* session_ = nullptr;
    cmdspec_t* documents_ = nullptr;
    uint32_t documentCount_ = 0;
    std::unique_ptr<PairList> pairs_;
    const cmdspec_t* secondaryDocuments_ = nullptr;
    uint32_t secondaryCount_ = 0;
    bool ownsSession_ = false;
};

// Reads the size of data that the printer announces while data is sent.
class CDataSizeFilter : public CResponseFilter {
public:
    ~CDataSizeFilter() override;
    // "ulvo:datasize": 10 when absent, 11 when empty, else 0 with the text.
    uint32_t ExtractValueText(std::string& out) override;
};

// Stores received data in a new file.
class CResponseWriter {
public:
    virtual ~CResponseWriter() = default;
    // 0; 6 null argument; 33 the file exists; 31 no such folder; 34 access
    // denied; 35 disk full; 7 no memory; 1 anything else. Never overwrites,
    // and leaves no file behind on failure.
    virtual uint32_t write(const char* path, const void* data, uint32_t size);
};
