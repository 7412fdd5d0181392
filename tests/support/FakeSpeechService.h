#pragma once
// The web speech service over plain HTTP on 127.0.0.1, for tests. It takes a request only in
// the exact form the program sends (GET /translate_tts?tl=..&q=.., the one User-Agent, no other
// header of the program's own); anything else gets 400 and is noted with why. It answers with
// the phrase spoken by espeak-ng and encoded by lame (each phrase made once, in the cache
// folder), or with what the test queued: error pages, empty or non-MP3 bodies, a dropped
// connection. Answers can be held and let go one by one, so that they arrive in any order.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace testsupport {

class FakeSpeechService {
public:
    enum class Answer { Audio, Empty, NotMp3, NotFound, ServerError, Drop };

    struct Heard {
        QString tl;
        QByteArray q; // as sent, percent escapes and "+" included
        QByteArray userAgent;
    };

    // `cacheFolder` keeps the MP3 made for each phrase.
    explicit FakeSpeechService(QString cacheFolder);
    ~FakeSpeechService();
    FakeSpeechService(const FakeSpeechService&) = delete;
    FakeSpeechService& operator=(const FakeSpeechService&) = delete;

    QString address() const; // http://127.0.0.1:<port>
    // The MP3 of a chunk text ("+" read as a space), made as the service answers it.
    QByteArray mp3For(const QByteArray& q);
    // Every phrase answered with one short tone, made once: for runs of many chunks.
    void setToneOnly(bool toneOnly);

    // The next well-formed requests get these, in order; then audio again. A dropped request
    // that the client sends again is dropped again.
    void queueAnswer(Answer answer);

    // While holding, answers wait until let go: by their number in the order the requests came
    // (0 first), or all at once.
    void hold();
    void letGo(int request);
    void letGoAll();

    // The well-formed requests, in order of arrival; why each other request was refused.
    QList<Heard> heard() const;
    QStringList refusals() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace testsupport
