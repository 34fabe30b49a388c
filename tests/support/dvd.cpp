/*
 * Builds a small PAL DVD-Video folder with command line tools. MakeDvd encodes one-colour clips,
 * draws the button pictures, has spumux mux them into the menu clip and lets dvdauthor write the
 * disc structure. Each step reads files that earlier ones left in a .work folder, and the first
 * failure returns a fixture whose root is still empty.
 */
#include "support/dvd.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>

namespace testsupport {
namespace {

// Blocks until the program ends, for at most 120 s. A program that cannot start, crashes, runs out
// of time or exits with a code other than 0 gives false. File names in args are relative to dir.
bool run(const QString& program, const QStringList& args, const QString& dir,
         const QString& stdin_file = {}, const QString& stdout_file = {}) {
  QProcess process;
  process.setWorkingDirectory(dir);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The dvdauthor tools take the TV standard from this variable when their XML does not name one.
  env.insert("VIDEO_FORMAT", "PAL");
  process.setProcessEnvironment(env);
  if (!stdin_file.isEmpty()) process.setStandardInputFile(stdin_file);
  if (!stdout_file.isEmpty()) process.setStandardOutputFile(stdout_file);
  process.start(program, args);
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return false;
  }
  return true;
}

// Both generated sources are endless, so -t sets the length of the clip.
bool clip(const QString& dir, const QString& name, const QString& colour, int seconds) {
  return run("ffmpeg",
             {"-loglevel",
              "error",
              "-y",
              "-f",
              "lavfi",
              "-i",
              QString("color=c=%1:s=720x576:r=25").arg(colour),
              "-f",
              "lavfi",
              "-i",
              "anullsrc=r=48000:cl=stereo",
              "-t",
              QString::number(seconds),
              "-target",
              "pal-dvd",
              "-b:v",
              "800k",
              "-aspect",
              "4:3",
              name},
             dir);
}

// The buttons' highlight picture: the two button areas in one colour on
// transparency (spumux takes at most four colours).
bool buttons_picture(const QString& path, QColor colour) {
  QImage image(720, 576, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.fillRect(kDvdButton1, colour);
  painter.fillRect(kDvdButton2, colour);
  painter.end();
  return image.save(path, "PNG");
}

// Compares UTF-8 byte counts, not characters, so a short write gives false.
bool write(const QString& path, const QString& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

// The right and bottom edges are computed from width and height because QRect::right() is one
// less. Button 1 gives x0=80, x1=320, y0=200, y1=360. neighbours is inserted as ready-made
// attributes.
QString button_xml(const char* name, const QRect& r, const char* neighbours) {
  return QString("<button name=\"%1\" x0=\"%2\" y0=\"%3\" x1=\"%4\" y1=\"%5\" %6/>\n")
      .arg(name)
      .arg(r.left())
      .arg(r.top())
      .arg(r.left() + r.width())
      .arg(r.top() + r.height())
      .arg(neighbours);
}

}  // namespace

DvdFixture MakeDvd(const QString& folder) {
  DvdFixture dvd;
  const QString work = folder + "/.work";
  QDir().mkpath(work);
  if (!clip(work, "menu.mpg", "green", 1) || !clip(work, "t1.mpg", "red", kDvdTitleSeconds) ||
      !clip(work, "t2.mpg", "blue", kDvdTitleSeconds) ||
      !buttons_picture(work + "/highlight.png", Qt::yellow) ||
      !buttons_picture(work + "/select.png", Qt::white))
    return dvd;
  // Each button names its neighbour, so the arrow keys can move between b1 and b2.
  const QString spu =
      "<subpictures><stream><spu force=\"yes\" start=\"00:00:00.00\" highlight=\"highlight.png\" "
      "select=\"select.png\">\n" +
      button_xml("b1", kDvdButton1, "right=\"b2\"") + button_xml("b2", kDvdButton2, "left=\"b1\"") +
      "</spu></stream></subpictures>\n";
  // spumux works as a filter from stdin to stdout, so the result needs a file name of its own.
  if (!write(work + "/spu.xml", spu) ||
      !run("spumux", {"-m", "dvd", "spu.xml"}, work, work + "/menu.mpg", work + "/menu_spu.mpg"))
    return dvd;
  // Seconds are padded to two digits: a chapter length of 3 gives "0,0:03,0:06".
  const QString chapters = QString("0,0:%1,0:%2")
                               .arg(kDvdChapterSeconds, 2, 10, QChar('0'))
                               .arg(2 * kDvdChapterSeconds, 2, 10, QChar('0'));
  // pause="inf" holds the menu until a button is chosen. Both values are filled in by one arg
  // call, so a percent sign in the folder name is not taken for a placeholder.
  const QString author = QString(R"(<dvdauthor dest="%1">
 <vmgm><fpc>jump titleset 1 menu;</fpc></vmgm>
 <titleset>
  <menus><pgc entry="root">
   <button name="b1">jump title 1;</button>
   <button name="b2">jump title 2;</button>
   <vob file="menu_spu.mpg" pause="inf"/>
  </pgc></menus>
  <titles>
   <pgc><vob file="t1.mpg" chapters="%2"/><post>call menu;</post></pgc>
   <pgc><vob file="t2.mpg" chapters="%2"/><post>call menu;</post></pgc>
  </titles>
 </titleset>
</dvdauthor>
)")
                             .arg(folder, chapters);
  if (!write(work + "/dvd.xml", author) || !run("dvdauthor", {"-x", "dvd.xml"}, work)) return dvd;
  // Reached only on success; after a failure the work files stay behind.
  QDir(work).removeRecursively();
  // Set last, so a filled root means that every tool succeeded.
  dvd.root = folder;
  dvd.video_ts_ifo = folder + "/VIDEO_TS/VIDEO_TS.IFO";
  return dvd;
}

}  // namespace testsupport
