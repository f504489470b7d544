// The curl client checks TLS peers: a server whose certificate is not trusted, or names
// another host, gets no request; the same server trusted through XsetTrustedCertificates
// answers. The server is a small TLS peer on loopback with a certificate made by the test.
#include "NetTestSupport.h"

#include "network/XURLCurlClientConnection.h"

#include <gmock/gmock.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <csignal>

using namespace dravik::test;

namespace
{
/** A self-signed certificate for one IP address, written as a PEM file. */
struct Certificate
{
    // The same name goes in as subject and issuer and the certificate is signed with its own key,
    // so the PEM file can serve as the trust anchor that verifies it. Only the certificate is
    // written out; the private key stays in memory for TlsPeer.
    Certificate(const juce::File& folder, const std::string& ip)
    {
        key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        cert = X509_new();
        // The X.509 version field counts from zero: 2 means version 3, the first that can carry
        // the extensions added below.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from one hour ago to one hour ahead, so the start time cannot lie in the client's
        // future through rounding.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(ip.c_str()), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX context;
        X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
        const std::string alternative = "IP:" + ip;
        for (const auto& [nid, value] : { std::pair<int, const char*> { NID_subject_alt_name, alternative.c_str() },
                                          { NID_basic_constraints, "critical,CA:TRUE" } })
        {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            X509_add_ext(cert, extension, -1);
            X509_EXTENSION_free(extension);
        }
        // Signing comes last because the signature covers the fields and extensions set above; a
        // change after it would make the certificate invalid.
        X509_sign(cert, key, EVP_sha256());
        certFile = folder.getChildFile("peer-" + ip + ".pem");
        FILE* out = std::fopen(certFile.getFullPathName().toRawUTF8(), "w");
        PEM_write_X509(out, cert);
        std::fclose(out);
    }
    ~Certificate()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    juce::File certFile;
};

/** Accepts TLS connections on loopback; answers each request head with "[1]". */
class TlsPeer
{
public:
    // Port 0 lets the system choose a free port, which getsockname reads back. The socket already
    // listens when the thread starts, so a client may connect as soon as the constructor returns.
    explicit TlsPeer(const Certificate& certificate)
    {
        context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context, certificate.cert);
        SSL_CTX_use_PrivateKey(context, certificate.key);
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(fd, 8);
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    // The thread uses the socket and the context, so both are released only after the join. The
    // join takes at most one poll interval when no connection is being served.
    ~TlsPeer()
    {
        stop = true;
        thread.join();
        ::close(fd);
        SSL_CTX_free(context);
    }

    int port = 0;
    // Counted at accept, before the handshake, while requests counts complete request heads. One
    // connection with no request therefore means that the client reached the peer and broke off
    // during TLS.
    std::atomic<int> connections { 0 };
    std::atomic<int> requests { 0 };

private:
    // Serves one connection at a time: accept, handshake, one request head, one reply, close.
    void serve()
    {
        // A client that drops the connection must not end the test program through this
        // thread's writes.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        while (!stop)
        {
            // The 20 ms limit brings the loop back to the stop flag even when nobody connects.
            pollfd pfd { fd, POLLIN, 0 };
            if (::poll(&pfd, 1, 20) <= 0)
                continue;
            const int connection = ::accept(fd, nullptr, nullptr);
            if (connection < 0)
                continue;
            ++connections;
            SSL* ssl = SSL_new(context);
            SSL_set_fd(ssl, connection);
            if (SSL_accept(ssl) == 1)
            {
                std::string head;
                char buffer[1024];
                int n = 0;
                // The head may come in several TLS reads, so they are gathered until the blank
                // line. A closed or failed connection gives zero or less and ends the loop, and
                // the head then counts as no request.
                while (head.find("\r\n\r\n") == std::string::npos && (n = SSL_read(ssl, buffer, sizeof(buffer))) > 0)
                    head.append(buffer, static_cast<size_t>(n));
                if (head.find("\r\n\r\n") != std::string::npos)
                {
                    // Raised before the reply is written, so a client that has its reply also
                    // finds the request counted.
                    ++requests;
                    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\n[1]";
                    SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
                    SSL_shutdown(ssl);
                }
            }
            SSL_free(ssl);
            ::close(connection);
        }
    }

    SSL_CTX* context = nullptr;
    int fd = -1;
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace

// Each block has its own certificate, peer and client, so neither trust nor counts carry over from
// one to the other.
TEST(CurlTls, PeersAreVerifiedByCertificateAndHostName)
{
    TempFolder folder;
    const juce::String path = "/value";
    int status = 0;
    {
        Certificate certificate(folder.file(), "127.0.0.1");
        TlsPeer peer(certificate);
        XURLCurlClientConnection client;
        const juce::String url = "https://127.0.0.1:" + juce::String(peer.port) + path;

        EXPECT_EQ(client.XsendURLRequest(url, "GET", "", "", status), "") << "not trusted";
        EXPECT_EQ(status, 400);
        // The connection was made but no request head came: the client gave up on the certificate,
        // not on the network.
        EXPECT_EQ(peer.connections, 1);
        EXPECT_EQ(peer.requests, 0);

        // The same client is used again, so the new trust has to take effect after a request that
        // already failed.
        client.XsetTrustedCertificates(certificate.certFile.getFullPathName());
        EXPECT_EQ(client.XsendURLRequest(url, "GET", "", "", status), "[1]");
        EXPECT_EQ(status, 200);
        EXPECT_EQ(peer.requests, 1);
    }
    {
        // Trusted, but made out to another address than the one connected to.
        Certificate certificate(folder.file(), "127.0.0.2");
        TlsPeer peer(certificate);
        XURLCurlClientConnection client;
        // Trust in the certificate is given here, which leaves the address mismatch as the reason
        // for the failure.
        client.XsetTrustedCertificates(certificate.certFile.getFullPathName());
        EXPECT_EQ(client.XsendURLRequest("https://127.0.0.1:" + juce::String(peer.port) + path, "GET", "", "", status),
                  "");
        EXPECT_EQ(status, 400);
        EXPECT_EQ(peer.connections, 1);
        EXPECT_EQ(peer.requests, 0);
    }
}
