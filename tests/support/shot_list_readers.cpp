// Strict readers of the editors' lists.
#include "support/shot_list_readers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace vistrel::testing {

// Turns EDL, FCPXML, OTIO and MLT text back into one common list of edits, so a test can compare
// any of them with what expected_edits works out from the images. The readers check the format as
// they go with EXPECT macros, which fail the running test but let reading continue. EDL and FCPXML
// edits take their record position from the text; for OTIO and MLT it is summed from the durations
// and starts at 0. The last two helpers run an outside program and load a file.
void PrintTo(const ReadEdit& edit, std::ostream* out) {
    *out << "{source " << edit.source_in << ".." << edit.source_out << ", record " << edit.record_in
         << ", dissolve " << edit.dissolve << ", marks " << edit.marks.join(", ").toStdString()
         << "}";
}

namespace {

// "HH:MM:SS:FF", or drop-frame "HH:MM:SS;FF", as a frame count.
long long timecode_frames(const QString& code, long long fps, bool drop) {
    // Index 8 is the separator before the frames, the one place where drop-frame code differs in
    // form.
    EXPECT_EQ(code[8] == QLatin1Char(';'), drop) << code.toStdString();
    const long long minutes = code.mid(0, 2).toLongLong() * 60 + code.mid(3, 2).toLongLong();
    const long long seconds = code.mid(6, 2).toLongLong();
    const long long frames = code.mid(9, 2).toLongLong();
    EXPECT_LT(frames, fps) << code.toStdString();
    EXPECT_LT(seconds, 60) << code.toStdString();
    // Drop-frame skips fps / 15 numbers each minute except every tenth. At 30 that is 2, so
    // 00:01:00;02 is 1800 + 2 - 2 = 1800, right after 00:00:59;29 at 1799.
    const long long dropped = drop ? fps / 15 * (minutes - minutes / 10) : 0;
    return (minutes * 60 + seconds) * fps + frames - dropped;
}

// Exact rational seconds, "N/Ds" or "Ns", as frames at `rate`; a time between frames fails.
long long rational_frames(QStringView text, FrameRate rate) {
    EXPECT_TRUE(text.endsWith(u's')) << text.toString().toStdString();
    const QStringList parts = text.chopped(1).toString().split('/');
    const long long top = parts[0].toLongLong();
    const long long bottom = parts.size() > 1 ? parts[1].toLongLong() : 1;
    // Multiplied out so that no rounding hides an error: at 24000/1001, "1001/24000s" is exactly 1
    // frame, while "1/24s" leaves a remainder of 24000 against 24024 and fails.
    EXPECT_EQ(top * rate.num % (bottom * rate.den), 0) << text.toString().toStdString();
    return top * rate.num / (bottom * rate.den);
}

}  // namespace

std::vector<ReadEdit> read_edl(const QString& text, long long fps) {
    const QString tc = QStringLiteral("(\\d\\d:\\d\\d:\\d\\d[:;]\\d\\d)");
    // Captures the event number, C or D, the dissolve length or three spaces, then source in and
    // out and record in and out. The single arg() fills all four %1 places.
    const QRegularExpression event(
        QStringLiteral("^(\\d{3})  AX       V     ([CD])    ( {3}|\\d{3}) "
                       "%1 %1 %1 %1$")
            .arg(tc));
    // The closing line break makes the split end in an empty string, which is why the loop accepts
    // empty lines.
    EXPECT_TRUE(text.endsWith("\r\n"));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.size() > 3 && lines[0].startsWith("TITLE: ") && lines[2].isEmpty());
    EXPECT_TRUE(lines[1] == "FCM: DROP FRAME" || lines[1] == "FCM: NON-DROP FRAME");
    const bool drop = lines[1] == "FCM: DROP FRAME";
    std::vector<ReadEdit> edits;
    int number = 0;
    long long record_out = -1;
    // A dissolve takes two lines with one event number: a C whose in equals its out, then the D.
    // This is set between the two, and no other line may come there.
    bool awaiting_dissolve = false;
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const auto match = event.match(line);
        if (!match.hasMatch()) {
            EXPECT_FALSE(awaiting_dissolve) << line.toStdString();
            EXPECT_TRUE(line.isEmpty() || line.startsWith("* FROM CLIP NAME: ") ||
                        line.startsWith("* TO CLIP NAME: ") || line.startsWith("* COMMENT: ") ||
                        line.startsWith("* LOC: "))
                << line.toStdString();
            if (line.startsWith("* COMMENT: ") && !edits.empty()) {
                edits.back().marks << line.mid(11);
            } else if (line.startsWith("* LOC: ") && !edits.empty()) {
                // Drops what stands before the first double space and keeps all the rest, so a
                // name with double spaces of its own stays whole.
                edits.back().marks << line.mid(7).section(QStringLiteral("  "), 1);
            }
            continue;
        }
        const long long in = timecode_frames(match.captured(4), fps, drop);
        const long long out = timecode_frames(match.captured(5), fps, drop);
        const long long rec_in = timecode_frames(match.captured(6), fps, drop);
        const long long rec_out = timecode_frames(match.captured(7), fps, drop);
        // Source and record must span the same number of frames, as the lists hold no speed
        // changes.
        EXPECT_EQ(out - in, rec_out - rec_in) << line.toStdString();
        const bool dissolve = match.captured(2) == "D";
        if (dissolve) {
            // The cut of no length to the outgoing source, at the same event and place.
            EXPECT_TRUE(awaiting_dissolve) << line.toStdString();
            EXPECT_EQ(match.captured(1).toInt(), number);
            EXPECT_EQ(rec_in, edits.back().record_in);
            // Replaces the zero-length cut instead of adding to it, so both lines give one edit: a
            // C at 100..100 and a D of 012 at 100..150 become source 100..150 with dissolve 12.
            edits.back() = {in, out, rec_in, match.captured(3).toLongLong()};
            awaiting_dissolve = false;
        } else {
            // Numbers must run 1, 2, 3 without gaps; only a D line repeats the one before.
            EXPECT_EQ(match.captured(1).toInt(), ++number) << line.toStdString();
            EXPECT_EQ(match.captured(3), "   ");
            awaiting_dissolve = in == out;
            edits.push_back({in, out, rec_in});
        }
        // A zero-length cut is passed over here, since its D line has the same record start and is
        // checked instead. The -1 in record_out lets the first event start anywhere.
        if (!awaiting_dissolve) {
            // Each event starts where the one before ended: not a frame short, none over.
            EXPECT_TRUE(record_out < 0 || record_out == rec_in) << line.toStdString();
            record_out = rec_out;
        }
    }
    EXPECT_FALSE(awaiting_dissolve);
    return edits;
}

std::vector<ReadEdit> read_fcpxml(const QString& text, FrameRate rate) {
    QXmlStreamReader xml(text);
    std::vector<ReadEdit> edits;
    long long pending_dissolve = 0;
    long long dissolve_at = -1;
    long long sequence = -1;
    long long spine_end = -1;
    bool dissolve_effect = false;
    // A flat scan of start tags: nesting is not checked, and the variables above carry what later
    // elements need, so the effect and the sequence must come before the clips.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QXmlStreamAttributes at = xml.attributes();
        if (xml.name() == u"fcpxml") {
            EXPECT_EQ(at.value("version"), u"1.10");
        } else if (xml.name() == u"format") {
            EXPECT_EQ(rational_frames(at.value("frameDuration"), rate), 1);
        } else if (xml.name() == u"effect") {
            dissolve_effect = at.value("id") == u"r3" && at.value("name") == u"Cross Dissolve";
        } else if (xml.name() == u"sequence") {
            sequence = rational_frames(at.value("duration"), rate);
            // The first clip is thus expected at the sequence's starting timecode, and each later
            // one where the clip before it ended.
            spine_end = rational_frames(at.value("tcStart"), rate);
        } else if (xml.name() == u"transition") {
            EXPECT_TRUE(dissolve_effect);
            // Held for the next clip, which must begin at the transition's offset. A transition of
            // 12 at 100, then a clip at 100 lasting 50, gives an edit with dissolve 12 and moves
            // spine_end to 150.
            pending_dissolve = rational_frames(at.value("duration"), rate);
            dissolve_at = rational_frames(at.value("offset"), rate);
        } else if (xml.name() == u"filter-video") {
            EXPECT_EQ(at.value("ref"), u"r3");
        } else if (xml.name() == u"asset-clip") {
            const long long offset = rational_frames(at.value("offset"), rate);
            const long long start = rational_frames(at.value("start"), rate);
            const long long duration = rational_frames(at.value("duration"), rate);
            EXPECT_EQ(offset, spine_end) << "clips one after another";
            EXPECT_TRUE(pending_dissolve == 0 || dissolve_at == offset);
            spine_end = offset + duration;
            edits.push_back({start, start + duration, offset, pending_dissolve});
            pending_dissolve = 0;
        } else if (xml.name() == u"marker") {
            EXPECT_FALSE(edits.empty());
            const long long start = rational_frames(at.value("start"), rate);
            // Marker times are in source time, so they must fall inside the clip's own source
            // range, its end excluded.
            EXPECT_GE(start, edits.back().source_in);
            EXPECT_LT(start, edits.back().source_out);
            edits.back().marks << at.value("value").toString();
        }
    }
    // The loop also ends on malformed XML, so only this check tells a broken document from a
    // finished one.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    if (!edits.empty()) {
        EXPECT_EQ(spine_end - edits.front().record_in, sequence) << "durations sum to the span";
    }
    return edits;
}

std::vector<ReadEdit> read_otio(const QString& text, FrameRate rate) {
    QJsonParseError error{};
    const QJsonObject timeline = QJsonDocument::fromJson(text.toUtf8(), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(timeline["OTIO_SCHEMA"].toString(), "Timeline.1");
    const QJsonObject stack = timeline["tracks"].toObject();
    EXPECT_EQ(stack["OTIO_SCHEMA"].toString(), "Stack.1");
    const QJsonArray tracks = stack["children"].toArray();
    EXPECT_EQ(tracks.size(), 1);
    const QJsonObject track = tracks[0].toObject();
    EXPECT_EQ(track["OTIO_SCHEMA"].toString(), "Track.1");
    EXPECT_EQ(track["kind"].toString(), "Video");
    const double fps = static_cast<double>(rate.num) / static_cast<double>(rate.den);
    // Each time must be given at the list's own rate, so its value is already a frame count and
    // needs no conversion.
    const auto frames = [fps](const QJsonValue& time) {
        EXPECT_EQ(time["OTIO_SCHEMA"].toString(), "RationalTime.1");
        EXPECT_DOUBLE_EQ(time["rate"].toDouble(), fps);
        return static_cast<long long>(time["value"].toDouble());
    };
    std::vector<ReadEdit> edits;
    long long record = 0;
    long long dissolve = 0;
    for (const QJsonValue& child : track["children"].toArray()) {
        const QJsonObject item = child.toObject();
        if (item["OTIO_SCHEMA"] == "Transition.1") {
            EXPECT_EQ(item["transition_type"].toString(), "SMPTE_Dissolve");
            // The whole length must be in out_offset, and it goes to the clip that follows.
            EXPECT_EQ(frames(item["in_offset"]), 0);
            dissolve = frames(item["out_offset"]);
            continue;
        }
        EXPECT_EQ(item["OTIO_SCHEMA"].toString(), "Clip.2");
        const QJsonObject range = item["source_range"].toObject();
        const long long start = frames(range["start_time"]);
        const long long duration = frames(range["duration"]);
        // The clip names its active reference by key; a key that is not there gives an empty
        // object, which fails the schema check below.
        const QJsonObject reference = item["media_references"]
                                          .toObject()[item["active_media_reference_key"].toString()]
                                          .toObject();
        EXPECT_EQ(reference["OTIO_SCHEMA"].toString(), "ExternalReference.1");
        EXPECT_TRUE(reference["target_url"].toString().startsWith("file://"));
        ReadEdit edit{start, start + duration, record, dissolve};
        for (const QJsonValue& marker : item["markers"].toArray()) {
            EXPECT_EQ(marker["OTIO_SCHEMA"].toString(), "Marker.2");
            edit.marks << marker["name"].toString();
        }
        edits.push_back(edit);
        record += duration;
        // Cleared once a clip has taken it, so a value left after the loop means a transition with
        // no clip behind it.
        dissolve = 0;
    }
    EXPECT_EQ(dissolve, 0) << "a transition at the track's end";
    return edits;
}

std::vector<ReadEdit> read_mlt(const QString& text) {
    QXmlStreamReader xml(text);
    std::vector<ReadEdit> edits;
    bool in_shots = false;
    bool shotcut_timeline = false;
    QString property;
    long long record = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // Entries count only inside the playlist with the id "shots"; its end tag stops later
        // playlists from adding edits.
        if (token == QXmlStreamReader::EndElement && xml.name() == u"playlist") {
            in_shots = false;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        const QXmlStreamAttributes at = xml.attributes();
        if (xml.name() == u"playlist") {
            in_shots = at.value("id") == u"shots";
        } else if (xml.name() == u"entry" && in_shots) {
            EXPECT_EQ(at.value("producer"), u"video");
            const long long in = at.value("in").toLongLong();
            const long long out = at.value("out").toLongLong() + 1;  // MLT's out is inclusive
            edits.push_back({in, out, record});
            record += out - in;
        } else if (xml.name() == u"property") {
            property = at.value("name").toString();
            // Reads on past the property's end tag, so the value has to be fetched before the
            // names are compared.
            const QString value = xml.readElementText();
            if (property == "shotcut" && value == "1") {
                shotcut_timeline = true;
            } else if (in_shots && !edits.empty() && property == "meta.vistrel.image") {
                // Properties belong to the latest entry; those the playlist holds before its first
                // entry have no edit to go to and are ignored.
                edits.back().marks << value;
            } else if (in_shots && !edits.empty() && property == "meta.vistrel.dissolve_frames") {
                edits.back().dissolve = value.toLongLong();
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(shotcut_timeline);
    return edits;
}

std::vector<ReadEdit> expected_edits(const std::vector<ListedImage>& images, long long end,
                                     long long start_timecode, long long record_start) {
    std::vector<ReadEdit> edits;
    for (std::size_t i = 0; i < images.size(); ++i) {
        // An image reached by a transition begins its edit that many frames early; the first image
        // has nothing to dissolve from, so its transition is ignored. With images at 10 and 100, a
        // transition of 12 on the second, end 150 and both starts 0, the edits are source 10..88
        // at record 0, and 88..150 at record 78 with dissolve 12.
        const long long first =
            i == 0 ? images[i].frame : images[i].frame - images[i].transition_frames;
        if (!edits.empty()) {
            // Each edit is first given the common end, which the next image shortens here; the
            // last one keeps it.
            edits.back().source_out = start_timecode + first;
        }
        edits.push_back({start_timecode + first,
                         start_timecode + end,
                         record_start + first - images[0].frame,
                         images[i].frame - first,
                         {images[i].name}});
    }
    return edits;
}

ToolRun run_tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // Waits up to two minutes. A program that cannot start or does not end in time counts as
    // failed, like a crash or a non-zero exit code.
    const bool ended = process.waitForFinished(120000);
    return {ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QString read_text(const QString& path) {
    QFile file(path);
    // Opened without the Text flag, so the CRLF line ends that read_edl asks for survive on every
    // platform.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

}  // namespace vistrel::testing
