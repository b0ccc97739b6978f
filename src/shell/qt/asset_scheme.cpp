/*
 * Answers page requests on the program's own scheme from the embedded table. A request must name
 * the expected host; its path is the key into the table, and the asset found is decompressed
 * whole, given a type by its extension and handed to the job as a buffer. asset_url() builds
 * addresses in the form the handler accepts, and is_own_url() recognises them by scheme and host.
 */
#include "shell/qt/asset_scheme.h"

#include <brotli/decode.h>

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace dorva::shell::qt {

namespace {

QByteArray mime_type(const QString& path) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html"},    {".js", "text/javascript"},    {".css", "text/css"},     {".png", "image/png"},
        {".svg", "image/svg+xml"}, {".json", "application/json"}, {".ico", "image/x-icon"}, {".wav", "audio/wav"},
        {".woff2", "font/woff2"},  {".txt", "text/plain"},
    };
    // The match is on the whole ending and is case-sensitive: "/data.json" passes over ".js" and
    // matches ".json", while "/A.PNG" gets the fallback.
    for (const auto& [ext, type] : types) {
        if (path.endsWith(QLatin1String(ext))) return type;
    }
    return "application/octet-stream";
}

bool decompress(const EmbeddedAsset& asset, QByteArray& out) {
    out.resize(static_cast<qsizetype>(asset.served_size));
    // Goes in as the capacity of the buffer and comes out as the bytes written. A stream longer
    // than served_size does not decode successfully, and a shorter one fails the length check.
    size_t decoded = asset.served_size;
    auto result = BrotliDecoderDecompress(asset.size, asset.data, &decoded, reinterpret_cast<uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.served_size) return false;
    return true;
}

}  // namespace

void register_asset_scheme() {
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure (the microphone needs a secure context) and CORS-enabled (module
    // scripts). Neither a local scheme nor one with local access: pages of a
    // local scheme may load its resources only with local access, and local
    // access would let any script of the page read every local file.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

AssetSchemeHandler::AssetSchemeHandler(const EmbeddedAssetTable* assets, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), assets_(assets) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String(kHost) || !assets_) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QString path = url.path();
    if (path.isEmpty() || path == "/") path = "/index.html";
    auto it = assets_->find(path.toStdString());
    if (it == assets_->end()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QByteArray bytes;
    if (!decompress(it->second, bytes)) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    const QByteArray type = mime_type(path);
    // Parented to the job, because the reply is read after this function returns; the buffer is
    // deleted with the job.
    auto* buffer = new QBuffer(job);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(type, buffer);
}

QUrl asset_url(const std::string& page) {
    QUrl url;
    url.setScheme(kScheme);
    url.setHost(kHost);
    // Both "index.html" and "/index.html" give "/index.html"; an empty page gives "/", which the
    // handler serves as the index.
    std::string path = page.empty() || page[0] != '/' ? "/" + page : page;
    url.setPath(QString::fromStdString(path));
    return url;
}

bool is_own_url(const QUrl& url) {
    return url.scheme() == QLatin1String(kScheme) && url.host() == QLatin1String(kHost);
}

}  // namespace dorva::shell::qt
