/*
 * Tests KwHTTPRequest in two ways. DrivenRequest calls the HTTPRequestDelegate handlers directly,
 * so that body chunks and end states can be checked without a network. LoopbackServer answers from
 * its own thread, so that Send makes a real transfer through libcurl. The body goes out as first
 * part, second part, file and closing part; at the end done is set, and code is zero on success or
 * else the HTTP status or an error number.
 */
#include "core/KwHTTPRequest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// A request registered under a made-up connection, driven by hand.
struct DrivenRequest
{
    KwHTTPRequest request;
    // Only its address is used: it is unique while the object lives and stands for the connection.
    int token = 0;
    DrivenRequest()
    {
        // Register is given nothing but the request, so the connection has to be filled in first
        // for events with this address to find it.
        request.connection = &token;
        HTTPRequestDelegate::Register(&request);
    }
    // The destructor body runs before the members are destroyed, so the request is still whole
    // when it is taken off the register.
    ~DrivenRequest() { HTTPRequestDelegate::Unregister(&request); }
    KwHTTPRequest::Connection Id() { return &token; }
};

// The whole body as the connection takes it, room bytes per event; the sizes of the events in sizes.
std::string Drain(DrivenRequest& r, size_t room, std::vector<size_t>* sizes = nullptr)
{
    std::string body;
    std::vector<char> space(room);
    // The limit ends the test if the handler never returns 0, which is the sign that the body is
    // complete.
    for (int events = 0; events < 10000; ++events) {
        const size_t n = HTTPRequestDelegate::HandleBodySpace(r.Id(), space.data(), room);
        if (n == 0) break;
        if (sizes) sizes->push_back(n);
        body.append(space.data(), n);
    }
    return body;
}

// A file of count bytes with a repeating pattern, opened for reading.
int PatternFile(size_t count, std::string* contents)
{
    char name[] = "/tmp/kwhttp-XXXXXX";
    const int fd = mkstemp(name);
    // With its name gone the file lives only through the descriptor and vanishes when that is
    // closed, so no test has to clean up.
    unlink(name);
    contents->resize(count);
    // The pattern repeats every 26 bytes, and 49152 leaves 12 when divided by 26. Successive
    // chunks thus start at different letters, and chunks in the wrong order would show.
    for (size_t i = 0; i < count; ++i) (*contents)[i] = static_cast<char>('a' + i % 26);
    if (write(fd, contents->data(), count) != static_cast<ssize_t>(count)) return -1;
    // Writing left the offset at the end; without going back, a reader would find no data.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

TEST(KwHTTPRequestTest, SendsTheBodyInOrderAndInChunks)
{
    DrivenRequest r;
    std::string file;
    r.request.firstPart = "A";
    r.request.secondPart = "B";
    r.request.closingPart = "Z";
    r.request.fileStream = PatternFile(100000, &file);
    ASSERT_GE(r.request.fileStream, 0);
    EXPECT_EQ(r.request.GetBodySize(), 100003);
    std::vector<size_t> sizes;
    EXPECT_EQ(Drain(r, 65536, &sizes), "AB" + file + "Z");
    // An event carries at most 49152 bytes even though there is room for 65536. The 100000 bytes
    // of the file therefore go as 49152, 49152 and 1696, and the short parts are not merged with
    // them.
    for (size_t n : sizes) EXPECT_LE(n, 49152u);
    EXPECT_EQ(sizes.size(), 6u) << "A, B, three chunks of the file, Z";
    EXPECT_EQ(r.request.fileStream, -1) << "the file is closed once read";
    EXPECT_FALSE(r.request.outputOpen);
    EXPECT_EQ(HTTPRequestDelegate::HandleBodySpace(r.Id(), nullptr, 0), 0u);

    // A stream that takes little at a time gets the rest of each piece first.
    DrivenRequest small;
    small.request.firstPart = "first";
    small.request.closingPart = "closing";
    EXPECT_EQ(Drain(small, 3), "firstclosing");

    DrivenRequest none;
    char byte;
    EXPECT_EQ(HTTPRequestDelegate::HandleBodySpace(none.Id(), &byte, 1), 0u);
    EXPECT_FALSE(none.request.outputOpen) << "nothing to send closes the stream at the first event";
}

TEST(KwHTTPRequestTest, StatusCodesAndFailuresEndTheRequest)
{
    DrivenRequest notFound;
    // An error status ends the request at once, without waiting for data or the end of loading.
    HTTPRequestDelegate::DidReceiveResponse(notFound.Id(), 404);
    EXPECT_TRUE(notFound.request.done);
    EXPECT_EQ(notFound.request.code, 404);

    DrivenRequest noContent;
    // A success status leaves the request open until loading finishes, and code then stays 0
    // rather than becoming 204.
    HTTPRequestDelegate::DidReceiveResponse(noContent.Id(), 204);
    EXPECT_FALSE(noContent.request.done);
    HTTPRequestDelegate::DidReceiveData(noContent.Id(), "ok", 2);
    HTTPRequestDelegate::DidFinishLoading(noContent.Id());
    EXPECT_TRUE(noContent.request.done);
    EXPECT_EQ(noContent.request.code, 0);
    EXPECT_EQ(noContent.request.receivedData, "ok");

    DrivenRequest streamError;
    // The error number passed in is 0, yet code must not be, or the failure would look like
    // success.
    HTTPRequestDelegate::HandleBodyError(streamError.Id(), 0);
    EXPECT_EQ(streamError.request.code, 5);
    EXPECT_TRUE(streamError.request.done);
    EXPECT_FALSE(streamError.request.outputOpen);

    DrivenRequest failed;
    HTTPRequestDelegate::DidFailWithError(failed.Id(), 7);
    // The end of loading after a failure must not clear the code already set.
    HTTPRequestDelegate::DidFinishLoading(failed.Id());
    EXPECT_EQ(failed.request.code, 7);
    EXPECT_TRUE(failed.request.done);

    // Events of a connection that is not registered change nothing.
    KwHTTPRequest loose;
    int other = 0;
    // The address matches, but without Register that is not enough for events to reach the
    // request.
    loose.connection = &other;
    loose.firstPart = "x";
    HTTPRequestDelegate::DidReceiveResponse(&other, 500);
    HTTPRequestDelegate::DidReceiveData(&other, "y", 1);
    HTTPRequestDelegate::DidFailWithError(&other, 7);
    char byte;
    EXPECT_EQ(HTTPRequestDelegate::HandleBodySpace(&other, &byte, 1), 0u);
    EXPECT_FALSE(loose.done);
    EXPECT_EQ(loose.code, 0);
    EXPECT_TRUE(loose.receivedData.isEmpty());
    EXPECT_EQ(loose.firstPart, "x");
}

// A one-connection HTTP server on the loopback address: it reads one request with its body and answers
// with the status.
class LoopbackServer
{
public:
    explicit LoopbackServer(int status) : status(status)
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the address is 0, so the system picks a free one and getsockname reads it
        // back. The socket listens before the worker starts, so a client may connect as soon as
        // the constructor returns.
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        worker = std::thread([this] { Serve(); });
    }
    ~LoopbackServer()
    {
        // Wakes a worker still waiting in accept because no client came; closing alone may leave
        // it blocked, and join would then never return.
        shutdown(listener, SHUT_RDWR);
        close(listener);
        worker.join();
    }

    int port = 0;
    // The worker fills this without a lock. Read it only once the client has the reply, which is
    // sent after the last append.
    std::string request; // what the client sent, headers and body

private:
    void Serve()
    {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0) return;
        // A client that stalls for ten seconds ends the reading, so the worker and the join in the
        // destructor cannot wait for ever.
        timeval limit{10, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buffer[65536];
        // npos means that the end of the headers has not been seen. After that it holds the full
        // size: headers, the four bytes of the blank line, and the body.
        size_t expected = std::string::npos;
        while (expected == std::string::npos || request.size() < expected) {
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<size_t>(n));
            const size_t end = request.find("\r\n\r\n");
            if (expected == std::string::npos && end != std::string::npos) {
                const size_t at = request.find("Content-Length: ");
                // The 16 skips "Content-Length: " itself. Requiring at < end rules out both a
                // missing header, where at is npos, and the same text inside the body; the body
                // then counts as empty.
                expected = end + 4 + (at < end ? std::strtoul(request.c_str() + at + 16, nullptr, 10) : 0);
            }
        }
        char reply[128];
        std::snprintf(reply, sizeof reply,
                      "HTTP/1.1 %d X\r\nContent-Length: 5\r\nConnection: close\r\n\r\nreply", status);
        // If the client has already gone, MSG_NOSIGNAL gives an error instead of a SIGPIPE that
        // would end the whole test program.
        send(client, reply, std::strlen(reply), MSG_NOSIGNAL);
        close(client);
    }

    int status;
    int listener = -1;
    std::thread worker;
};

TEST(KwHTTPRequestTest, PostsToALoopbackServer)
{
    for (const int status : {201, 404}) {
        LoopbackServer server(status);
        KwHTTPRequest request;
        request.url = QByteArray("http://127.0.0.1:") + QByteArray::number(server.port) + "/signup";
        request.headers = {"Content-Type: application/json"};
        request.firstPart = "{\"email\":";
        std::string file;
        request.fileStream = PatternFile(60000, &file);
        request.closingPart = "}";
        // Only the 201 counts as sent. With 404 Send returns false and code keeps the status, but
        // the text of the answer is still there to read.
        EXPECT_EQ(request.Send(10), status == 201) << status;
        EXPECT_TRUE(request.done);
        EXPECT_EQ(request.code, status == 201 ? 0 : status);
        EXPECT_EQ(request.receivedData, "reply");
        const size_t body = server.request.find("\r\n\r\n");
        ASSERT_NE(body, std::string::npos);
        EXPECT_EQ(server.request.substr(0, 13), "POST /signup ");
        EXPECT_NE(server.request.find("Content-Type: application/json"), std::string::npos);
        EXPECT_EQ(server.request.substr(body + 4), "{\"email\":" + file + "}");
    }
}

TEST(KwHTTPRequestTest, RefusesOtherSchemesAndReportsFailures)
{
    // libcurl can read file URLs by itself, so the request has to limit the schemes. The empty
    // receivedData shows that no file content came through.
    KwHTTPRequest fileScheme;
    fileScheme.url = "file:///etc/hostname";
    EXPECT_FALSE(fileScheme.Send(5));
    EXPECT_TRUE(fileScheme.done);
    EXPECT_NE(fileScheme.code, 0);
    EXPECT_TRUE(fileScheme.receivedData.isEmpty());
}

// libcurl is loaded by the first request: one that cannot load it (missing, or a library that is not
// libcurl) fails at once with libcurl's "failed init" code and sends nothing; the next request with the
// real library is sent.
TEST(KwHTTPRequestTest, ARequestWithoutItsLibraryFailsCleanly)
{
    // This server takes a single connection. If one of the failing requests reached it, none would
    // be left for the last request, so its success also proves that the others sent nothing.
    LoopbackServer server(201);
    const QByteArray url = QByteArray("http://127.0.0.1:") + QByteArray::number(server.port) + "/signup";
    for (const char* library : {"libtessaro-no-such-curl.so.4", "libz.so.1"}) {
        KwHTTPRequest request;
        request.curlLibrary = library;
        request.url = url;
        request.firstPart = "{}";
        EXPECT_FALSE(request.Send(5)) << library;
        EXPECT_TRUE(request.done) << library;
        EXPECT_EQ(request.code, 2) << library;
        EXPECT_TRUE(request.receivedData.isEmpty()) << library;
    }
    // Uses the default library name again: an earlier failure to load must not be remembered.
    KwHTTPRequest request;
    request.url = url;
    request.firstPart = "{}";
    EXPECT_TRUE(request.Send(10));
    EXPECT_EQ(request.receivedData, "reply");
}

} // namespace
