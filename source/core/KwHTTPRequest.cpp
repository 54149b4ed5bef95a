/*
 * Sends HTTP requests through a libcurl that is loaded at run time. Send sets up a curl handle,
 * enters the request in a shared registry and runs the transfer on the calling thread. The curl
 * callbacks receive only the handle; the delegate functions look up its request in the registry
 * and then feed the body or record the response. The outcome gathers in code and done, and Send
 * succeeds only when done is set and code is still 0. The request must stay registered until the
 * final result has been delivered.
 */
#include "KwHTTPRequest.h"

#include "KwArray.h"
#include "KwPrint.h"

#include <curl/curl.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

namespace {

// libcurl (and the thirty libraries it brings) is loaded on the first request, not at the program's
// start: most runs never send one. The functions the requests call, found in the loaded library.
struct CurlFunctions
{
    // decltype takes just the signatures from the curl header without referring to the functions,
    // so the program need not be linked with libcurl.
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// The libraries tried, by name, each with its functions (null when it cannot be loaded); each is tried
// once and a library once loaded stays loaded (never destroyed: a request may still run at exit).
std::mutex gCurlLock;
auto* const gCurlLibraries = new std::map<std::string, std::unique_ptr<const CurlFunctions>>;

// The functions of the named library, loaded and initialised on its first use; null (with the reason
// printed) when it cannot be loaded or lacks one of them.
const CurlFunctions* LoadCurl(const std::string& name)
{
    const std::lock_guard<std::mutex> guard(gCurlLock);
    if (const auto known = gCurlLibraries->find(name); known != gCurlLibraries->end())
        return known->second.get();
    // Creates the entry with a null pointer before loading, so a failed attempt is remembered and
    // later calls return null at once. References into a std::map stay valid when other entries
    // are added.
    std::unique_ptr<const CurlFunctions>& loaded = (*gCurlLibraries)[name];
    // RTLD_NOW resolves the library's symbols here, so that an unresolved one makes the load fail
    // instead of a later call. RTLD_LOCAL keeps its symbols out of the lookup of other libraries.
    void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        KwPrint("HTTP request failed: %s cannot be loaded (%s)", name.c_str(), reason ? reason : "unknown");
        return nullptr;
    }
    auto functions = std::make_unique<CurlFunctions>();
    bool complete = true;
    // Fills one slot with the address of the symbol, cast to the slot's own type, and notes when a
    // symbol is absent.
    const auto find = [&](auto& slot, const char* symbol) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(library, symbol));
        complete = complete && slot != nullptr;
    };
    find(functions->global_init, "curl_global_init");
    find(functions->easy_init, "curl_easy_init");
    find(functions->easy_setopt, "curl_easy_setopt");
    find(functions->easy_perform, "curl_easy_perform");
    find(functions->easy_getinfo, "curl_easy_getinfo");
    find(functions->easy_cleanup, "curl_easy_cleanup");
    find(functions->easy_strerror, "curl_easy_strerror");
    find(functions->slist_append, "curl_slist_append");
    find(functions->slist_free_all, "curl_slist_free_all");
    // Global initialisation runs under gCurlLock and before the functions are handed out, so no
    // request can create a handle ahead of it.
    if (!complete || functions->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        KwPrint("HTTP request failed: %s is not a usable libcurl", name.c_str());
        return nullptr;
    }
    loaded = std::move(functions);
    return loaded.get();
}

// The library of the request being sent on this thread (its events call back into it).
thread_local const CurlFunctions* tCurl = nullptr;

// The live requests, searched from the first. The mutex guards the registry; a request's own fields
// are used by the one thread that sends it.
std::mutex& RequestRegistryLock()
{
    // A local static is created on first use, so the registry does not depend on the order in
    // which globals are initialised.
    static std::mutex lock;
    return lock;
}

KwArray<KwHTTPRequest*>& RequestRegistry()
{
    static KwArray<KwHTTPRequest*> httpRequests;
    return httpRequests;
}

// Maps a curl handle back to its request. The lock covers the search only; the returned pointer
// stays usable because the callbacks run on the thread that is inside Send.
KwHTTPRequest* Find(KwHTTPRequest::Connection connection)
{
    if (!connection) return nullptr;
    const std::lock_guard<std::mutex> guard(RequestRegistryLock());
    for (KwHTTPRequest* request : RequestRegistry())
        if (request->connection == connection) return request;
    return nullptr;
}

size_t ReadBody(char* dst, size_t size, size_t count, void* handle)
{
    // A return of 0 tells libcurl that the body is complete.
    return HTTPRequestDelegate::HandleBodySpace(handle, dst, size * count);
}

size_t WriteResponse(char* bytes, size_t size, size_t count, void* handle)
{
    HTTPRequestDelegate::DidReceiveData(handle, bytes, size * count);
    // Reports all bytes as taken even if the receive limit dropped some, since libcurl aborts a
    // transfer when the callback returns a smaller count.
    return size * count;
}

size_t ReadResponseHeader(char* bytes, size_t size, size_t count, void* handle)
{
    const size_t n = size * count;
    // The empty line ends a header section; informational (1xx) sections are not the response.
    if ((n == 2 && bytes[0] == '\r' && bytes[1] == '\n') || (n == 1 && bytes[0] == '\n')) {
        long status = 0;
        // The final status is known once the header section has ended. After a "100 Continue"
        // section the status is below 200, so nothing is reported and the real response follows.
        if (tCurl) tCurl->easy_getinfo(static_cast<CURL*>(handle), CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200) HTTPRequestDelegate::DidReceiveResponse(handle, static_cast<int>(status));
    }
    return n;
}

} // namespace

KwHTTPRequest::~KwHTTPRequest()
{
    // Leaves the registry first, so that Find can no longer return this object while it is being
    // destroyed.
    HTTPRequestDelegate::Unregister(this);
    ReleaseFileStream();
}

void KwHTTPRequest::ReleaseOutputStream()
{
    outputOpen = false;
}

void KwHTTPRequest::ReleaseFileStream()
{
    // The value -1 marks that no file is open, which makes repeated calls harmless: FillBody, Send
    // and the destructor all call this.
    if (fileStream >= 0) ::close(fileStream);
    fileStream = -1;
}

// Adds up the three memory parts and what is left of the file from its current position: a file of
// 1000 bytes read up to 200 counts 800. Gives -1 when the length cannot be known, as for a pipe.
long long KwHTTPRequest::GetBodySize() const
{
    long long size = firstPart.size() + secondPart.size() + closingPart.size();
    if (fileStream >= 0) {
        struct stat info;
        if (::fstat(fileStream, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
        const off_t at = ::lseek(fileStream, 0, SEEK_CUR);
        size += static_cast<long long>(info.st_size) - (at > 0 ? at : 0);
    }
    return size;
}

// Delivers the body in the order first part, second part, file, closing part, one piece per call
// at most. With parts of 100 and 50 bytes, no file, a closing part of 20 and room for 64,
// successive calls return 64, 36, 50, 20 and 0.
size_t KwHTTPRequest::FillBody(char* dst, size_t room)
{
    if (room == 0) return 0;
    // A loop, because a part may be empty: returning 0 for it would end the body too early.
    while (pendingOffset >= pending.size()) {
        pending.clear();
        pendingOffset = 0;
        if (!outputOpen) return 0;
        switch (step) {
        case Step::FirstPart:
            step = Step::SecondPart;
            // The part is moved into pending, not copied, so each part can be sent only once.
            std::swap(pending, firstPart);
            firstPart = QByteArray();
            break;
        case Step::SecondPart:
            step = Step::File;
            std::swap(pending, secondPart);
            secondPart = QByteArray();
            break;
        case Step::File: {
            ssize_t n = 0;
            if (fileStream >= 0) {
                transferBuffer.resize(kTransferBufferSize);
                do {
                    // A read interrupted by a signal is repeated, as it would otherwise end the
                    // file part early.
                    n = ::read(fileStream, transferBuffer.data(), transferBuffer.size());
                } while (n < 0 && errno == EINTR);
            }
            if (n > 0) {
                // QByteArray copies the bytes, so transferBuffer can be reused for the next read.
                pending = QByteArray(transferBuffer.data(), n);
                break;
            }
            // The file gives no more bytes: the closing part ends the body.
            ReleaseFileStream();
            std::swap(pending, closingPart);
            closingPart = QByteArray();
            step = Step::Ended;
            break;
        }
        case Step::Ended: ReleaseOutputStream(); return 0;
        }
    }
    const size_t n = std::min(room, static_cast<size_t>(pending.size() - pendingOffset));
    std::memcpy(dst, pending.constData() + pendingOffset, n);
    pendingOffset += static_cast<qsizetype>(n);
    // Closes the output as soon as the last closing bytes are handed out. An empty closing part
    // gets there through the Ended case instead.
    if (step == Step::Ended && pendingOffset >= pending.size()) ReleaseOutputStream();
    return n;
}

// Blocks until the transfer has ended. It does not reset code or done, and the transfer uses up
// the body parts, so a second call on the same object would start from the first one's leftovers.
bool KwHTTPRequest::Send(double timeoutSeconds)
{
    const CurlFunctions* curl = LoadCurl(curlLibrary);
    CURL* handle = curl ? curl->easy_init() : nullptr;
    if (!handle) {
        code = CURLE_FAILED_INIT;
        done = true;
        return false;
    }
    // Measured before the transfer, because FillBody empties the parts and moves the file
    // position.
    const long long bodySize = GetBodySize();
    // A header name without a value removes that header from the request, so libcurl does not wait
    // for a "100 Continue" before it sends the body.
    curl_slist* headerList = curl->slist_append(nullptr, "Expect:");
    for (const QByteArray& line : headers) headerList = curl->slist_append(headerList, line.constData());

    // easy_setopt is variadic and converts nothing, so each number must be passed in the type its
    // option reads: long for most, curl_off_t for the body size.
    curl->easy_setopt(handle, CURLOPT_URL, url.constData());
    curl->easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its timeouts, which is needed when requests run on
    // several threads.
    curl->easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // At least 1 ms, because libcurl takes 0 as no time limit; 2.5 seconds become 2500.
    curl->easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(timeoutSeconds, 0.001) * 1000));
    curl->easy_setopt(handle, CURLOPT_POST, 1L);
    // Replaces only the method word, for example with PUT; the body is still sent the way a POST
    // sends it.
    if (!method.isEmpty() && method != "POST")
        curl->easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.constData());
    if (bodySize >= 0)
        curl->easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodySize));
    curl->easy_setopt(handle, CURLOPT_HTTPHEADER, headerList);
    curl->easy_setopt(handle, CURLOPT_READFUNCTION, ReadBody);
    curl->easy_setopt(handle, CURLOPT_READDATA, handle);
    curl->easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteResponse);
    curl->easy_setopt(handle, CURLOPT_WRITEDATA, handle);
    curl->easy_setopt(handle, CURLOPT_HEADERFUNCTION, ReadResponseHeader);
    curl->easy_setopt(handle, CURLOPT_HEADERDATA, handle);

    // The connection is set before the request is registered and cleared after it is unregistered,
    // so it does not change while Find on another thread may be reading it.
    connection = handle;
    HTTPRequestDelegate::Register(this);
    tCurl = curl;
    const CURLcode result = curl->easy_perform(handle);
    tCurl = nullptr;
    // Reported while the request is still registered; after Unregister the lookup by handle would
    // find nothing.
    if (result != CURLE_OK)
        HTTPRequestDelegate::DidFailWithError(handle, static_cast<int>(result));
    else
        HTTPRequestDelegate::DidFinishLoading(handle);
    HTTPRequestDelegate::Unregister(this);
    connection = nullptr;
    curl->slist_free_all(headerList);
    // The handle goes after the request has left the registry, since a later handle may get the
    // same address. The header list also had to last until the transfer was over.
    curl->easy_cleanup(handle);
    ReleaseFileStream();
    if (result != CURLE_OK) KwPrint("HTTP request failed: %s", curl->easy_strerror(result));
    return done && code == 0;
}

void HTTPRequestDelegate::Register(KwHTTPRequest* request)
{
    const std::lock_guard<std::mutex> guard(RequestRegistryLock());
    for (KwHTTPRequest* live : RequestRegistry())
        if (live == request) return;
    // Appends at the end; the loop above keeps a request from being entered twice.
    RequestRegistry().NewItem(RequestRegistry().numberOfItems, &request);
}

// Does nothing for a request that is not registered, so the destructor may call it again after
// Send has.
void HTTPRequestDelegate::Unregister(KwHTTPRequest* request)
{
    const std::lock_guard<std::mutex> guard(RequestRegistryLock());
    KwArray<KwHTTPRequest*>& registry = RequestRegistry();
    for (int i = 0; i < registry.numberOfItems; ++i) {
        if (registry.items[i] == request) {
            registry.RemoveItem(i);
            return;
        }
    }
}

void HTTPRequestDelegate::DidReceiveResponse(KwHTTPRequest::Connection connection, int status)
{
    KwHTTPRequest* request = Find(connection);
    // A 2xx status leaves code at 0. A 404 is stored in code and makes Send return false, although
    // the transfer itself still runs to its end.
    if (!request || (status >= 200 && status <= 299)) return;
    request->code = status;
    if (status != 0) request->done = true;
}

void HTTPRequestDelegate::DidReceiveData(KwHTTPRequest::Connection connection, const char* bytes,
                                         size_t count)
{
    KwHTTPRequest* request = Find(connection);
    if (!request || count == 0) return;
    // With a limit of 100 and 90 bytes already received, a block of 30 adds only 10. A limit of 0
    // or less means no limit.
    qsizetype take = static_cast<qsizetype>(count);
    if (request->receiveLimit > 0)
        take = std::min(take, request->receiveLimit - request->receivedData.size());
    if (take > 0) request->receivedData.append(bytes, take);
}

void HTTPRequestDelegate::DidFailWithError(KwHTTPRequest::Connection connection, int errorCode)
{
    KwHTTPRequest* request = Find(connection);
    if (!request) return;
    // Replaces an HTTP status stored earlier, so the transfer error is the one that remains.
    request->code = errorCode;
    if (errorCode != 0) request->done = true;
}

void HTTPRequestDelegate::DidFinishLoading(KwHTTPRequest::Connection connection)
{
    KwHTTPRequest* request = Find(connection);
    // Completes the request only if nothing was recorded before, so an earlier failure keeps its
    // code.
    if (request && request->code == 0 && !request->done) request->done = true;
}

size_t HTTPRequestDelegate::HandleBodySpace(KwHTTPRequest::Connection connection, char* dst, size_t room)
{
    KwHTTPRequest* request = Find(connection);
    return request ? request->FillBody(dst, room) : 0;
}

void HTTPRequestDelegate::HandleBodyError(KwHTTPRequest::Connection connection, int errorCode)
{
    KwHTTPRequest* request = Find(connection);
    if (!request) return;
    // A code of 0 would look like success to Send, so 5 takes its place.
    request->code = errorCode != 0 ? errorCode : 5;
    request->done = true;
    request->ReleaseOutputStream();
}
