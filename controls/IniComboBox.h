// A combo box whose text is free and whose proposals come from a section of a settings
// file: every Name=Value line of the section gives its value, in the section's order. The
// file is usually the installation settings file, which the window names once for all its
// boxes, so that a box only says which section it wants. The configuration window of the
// administration program offers the SQL syntax proposals this way.
#pragma once

#include <QComboBox>
#include <QString>
#include <string>

namespace sorbelin {

class TIniComboBox : public QComboBox {
  Q_OBJECT
  Q_PROPERTY(QString IniFileName READ IniFileName WRITE SetIniFileName)
  Q_PROPERTY(QString IniSection READ IniSection WRITE SetIniSection)
  Q_PROPERTY(bool IniAutoFind READ IniAutoFind WRITE SetIniAutoFind)

 public:
  explicit TIniComboBox(QWidget* parent = nullptr);

  QString IniFileName() const { return iniFileName_; }
  void SetIniFileName(const QString& value) { iniFileName_ = value; }
  QString IniSection() const { return iniSection_; }
  void SetIniSection(const QString& value) { iniSection_ = value; }
  bool IniAutoFind() const { return iniAutoFind_; }
  void SetIniAutoFind(bool value) { iniAutoFind_ = value; }

  // The window holding the box has been built: an automatic box takes `fileName` (the
  // window's settings file, empty when there is none) and fills its proposals. A box that
  // is not automatic keeps what it has.
  void Loaded(const std::string& fileName);
  // Replaces the proposals by the values of the section of the file; nothing is read
  // (and the proposals stay) while the file name or the section is empty. The edit
  // keeps its text.
  void ReadProposals();

 private:
  QString iniFileName_;
  QString iniSection_;
  bool iniAutoFind_ = true;
};

// Loaded(fileName) of every TIniComboBox the window holds; windows call it once they are
// built.
void LoadIniComboBoxes(QWidget& window, const std::string& fileName);

}  // namespace sorbelin
