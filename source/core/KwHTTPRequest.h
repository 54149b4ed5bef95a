#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <cstddef>
#include <string>
#include <vector>

// A streamed HTTP request over libcurl (loaded on first use), with certificate checks on. The body is sent in
// this order: the first part, the second part, the contents of a file in chunks of up to 49,152 bytes, then
// the closing part; each may be absent. The response body is collected in receivedData.
//
// The request is a state machine driven by the events of its connection (HTTPRequestDelegate), which
// find the request in the process-wide registry by its connection and ignore events of connections
// that are not registered:
// - a response with a status from 200 to 299 changes nothing; any other final status becomes the
//   code and ends the request;
// - received data is appended to receivedData;
// - a failed connection makes its error code the code and ends the request;
// - a finished load ends a request that is still well;
// - space in the body stream is filled with the next piece of the body; what the stream does not take
//   of a piece is given first at the next event;
// - an error of the body stream makes its code (5 when it has none) the code and ends the request.
//
// Send runs the whole exchange on the calling thread and blocks until it is over: call it from a
// background queue ("AUTO-QUEUE"), never from the main thread.
class KwHTTPRequest
{
public:
    // An opaque connection identifier (the libcurl handle of the transfer).
    using Connection = void*;

    KwHTTPRequest() = default;
    KwHTTPRequest(const KwHTTPRequest&) = delete;
    KwHTTPRequest& operator=(const KwHTTPRequest&) = delete;
    ~KwHTTPRequest();

    // The request: an http or https URL, the method ("POST" when empty) and header lines
    // ("Content-Type: application/json").
    QByteArray url;
    QByteArray method;
    QList<QByteArray> headers;
    // The body parts; a null QByteArray is an absent part. Each is released once it is sent.
    QByteArray firstPart;
    QByteArray secondPart;
    QByteArray closingPart;
    // The descriptor of a file whose contents follow the second part, or -1. The request owns it: it is
    // closed once its contents are sent (ReleaseFileStream).
    int fileStream = -1;

    // The connection that identifies the request in the events; null when it is not sending.
    Connection connection = nullptr;
    // The response body as it arrives; beyond receiveLimit bytes (when above 0) the rest is dropped.
    QByteArray receivedData;
    qsizetype receiveLimit = 0;
    // True once the request has finished, well or not.
    bool done = false;
    // 0 while all is well; else the HTTP status (outside 200 to 299) or the connection's error code
    // (a libcurl error number).
    int code = 0;
    // The libcurl that Send loads on the process's first request (the program starts without it); a
    // request whose library cannot be loaded ends at once with the code 2 (libcurl's "failed init").
    std::string curlLibrary = "libcurl.so.4";
    // True while the body stream is open: until the closing part was handed over or the stream failed.
    bool outputOpen = true;

    // Sends the request and waits for its end (at most timeoutSeconds); true when it finished with a
    // status from 200 to 299.
    [[nodiscard]] bool Send(double timeoutSeconds = 30);

    // Closes the body stream: the next space event ends the body.
    void ReleaseOutputStream();
    // Closes the file and forgets it.
    void ReleaseFileStream();

    // The size of the body, or -1 when the file's size cannot be told.
    long long GetBodySize() const;

    static constexpr int kTransferBufferSize = 49152;

private:
    friend class HTTPRequestDelegate;
    enum class Step
    {
        FirstPart,
        SecondPart,
        File,
        Ended
    };
    // Fills dst with up to room bytes of the body; 0 when the body has ended.
    size_t FillBody(char* dst, size_t room);

    Step step = Step::FirstPart;
    // The piece on its way that the stream has not taken yet.
    QByteArray pending;
    qsizetype pendingOffset = 0;
    std::vector<char> transferBuffer;
};

// The events of the connections, dispatched to the registered requests. Every function does nothing
// (and answers 0) for a connection that is not registered.
class HTTPRequestDelegate
{
public:
    static void DidReceiveResponse(KwHTTPRequest::Connection connection, int status);
    static void DidReceiveData(KwHTTPRequest::Connection connection, const char* bytes, size_t count);
    static void DidFailWithError(KwHTTPRequest::Connection connection, int errorCode);
    static void DidFinishLoading(KwHTTPRequest::Connection connection);
    // The body stream has room for up to room bytes: the number of bytes written into dst, 0 when the
    // body has ended.
    static size_t HandleBodySpace(KwHTTPRequest::Connection connection, char* dst, size_t room);
    static void HandleBodyError(KwHTTPRequest::Connection connection, int errorCode);

    // The registry of live requests (thread-safe). A request is registered with its connection set.
    static void Register(KwHTTPRequest* request);
    static void Unregister(KwHTTPRequest* request);
};
