/*
 * Holds the installer's texts in two languages and hands them out by number. TextOf looks a number
 * up in kTable for a given language, and LoadText copies the result for the current language into
 * one shared buffer. CurrentLanguage decides anew at each call, so SetLanguage and ResetLanguage
 * take effect at the next LoadText, while text already copied elsewhere keeps its language. The
 * forced language and the buffer are plain statics without a lock, so calls must not overlap
 * between threads.
 */
#include "installer/Strings.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace installer {

namespace {

// One message in both languages. Both pointers refer to string literals, so they stay valid for
// the whole run and nothing frees them.
struct Entry {
  int id;
  const char* english;
  const char* german;
};

// The numbers have gaps (4, 5, 18 and 20 are absent), so an entry is found by its id and not by
// its position. The order of rows does not matter, but an id must appear once: the search stops at
// the first match and a second row would never be reached. Both texts of a row carry the same %
// placeholders in the same order, as in 9 with %d and then %s. Keep that when changing a text, so
// that one argument list fits either language.
const Entry kTable[] = {
    {1,
     "Could not write the file %s to the disk location %s.\n\nTry to free up some diskspace and click RETRY.\n\nIf "
     "you want to cancel the installation now, click CANCEL.",
     "Die Datei %s konnte nicht nach %s geschrieben werden.\n\nBitte schaffen Sie Platz auf dem Datenträger und "
     "klicken Sie auf WIEDERHOLEN.\n\nUm die Installation jetzt abzubrechen, klicken Sie auf ABBRECHEN."},
    {2, "An error has occured during installation.\nPlease contact Harwick to get further information.",
     "Während der Installation ist ein Fehler aufgetreten.\nBitte wenden Sie sich für weitere Informationen an "
     "Harwick."},
    {3, "Harwick Game Channel", "Harwick Game Channel"},
    {6, "Your Harwick Game Channel files are up to date.\nNo update necessary.",
     "Ihre Harwick Game Channel-Dateien sind aktuell.\nEine Aktualisierung ist nicht nötig."},
    {7,
     "The Harwick Game Channel files were sucessfully installed.\nHowever your Windows system needs to be restarted "
     "to update some system files that were in use during installation.\n\nPlease SAVE ALL YOUR WORK before "
     "restarting.\n\nDo you want to restart Windows now?",
     "Die Harwick Game Channel-Dateien wurden erfolgreich installiert.\nEinige Dateien waren während der "
     "Installation in Benutzung und werden erst nach einem Neustart ersetzt.\n\nBitte SICHERN SIE ALLE IHRE "
     "ARBEITEN vor dem Neustart.\n\nMöchten Sie jetzt neu starten?"},
    {8, "The Harwick Game Channel files were sucessfully installed.",
     "Die Harwick Game Channel-Dateien wurden erfolgreich installiert."},
    {9, "An unexpected error occured in line %d.\n%s\n\nDo you want to continue?",
     "In Zeile %d ist ein unerwarteter Fehler aufgetreten.\n%s\n\nMöchten Sie fortfahren?"},
    {10,
     "The date of the the existing file %s is newer than the file to be copied.\n\nExisting files date:\n%s\n\nFile "
     "to be copied date:\n%s\n\nDo you want to overwrite the existing file?",
     "Die vorhandene Datei %s ist neuer als die zu kopierende Datei.\n\nVorhandene Datei:\n%s\n\nZu kopierende "
     "Datei:\n%s\n\nMöchten Sie die vorhandene Datei überschreiben?"},
    {11, "Overwrite existing, newer file?", "Vorhandene, neuere Datei überschreiben?"},
    {12,
     "The Harwick Game Channel installation is not complete and you may not be able to use Harwick Game Channel "
     "completly if you abort the update process now!\n\nDo you want to cancel the update process anyway?",
     "Die Installation des Harwick Game Channel ist nicht vollständig. Wenn Sie die Aktualisierung jetzt "
     "abbrechen, können Sie den Harwick Game Channel möglicherweise nicht vollständig nutzen!\n\nMöchten "
     "Sie die Aktualisierung trotzdem abbrechen?"},
    {13, "%d bytes, Date: %s, Version: %d.%d.%d.%d", "%d Bytes, Datum: %s, Version: %d.%d.%d.%d"},
    {14, "While registering the file %s the following error occured:\n\n%s",
     "Beim Registrieren der Datei %s ist folgender Fehler aufgetreten:\n\n%s"},
    {15,
     "The installer could not set a registry key to start let the file %s start automatically next time you restart "
     "Windows. You may not have the requiered user rights.\nNext time you start Windows please start the file %s "
     "manually.",
     "Das Installationsprogramm konnte den Registrierungsschlüssel für den automatischen Start der Datei %s "
     "nicht setzen. Möglicherweise fehlen Ihnen die nötigen Rechte.\nBitte starten Sie die Datei %s beim "
     "nächsten Start selbst."},
    {16, "The update changes vital system settings and can be executed by ADMINISTRATORS ONLY.",
     "Die Aktualisierung ändert wichtige Systemeinstellungen und kann nur von ADMINISTRATOREN ausgeführt "
     "werden."},
    {17, "Could not restart windows. You might not have the required rights.",
     "Der Neustart ist fehlgeschlagen. Möglicherweise fehlen Ihnen die nötigen Rechte."},
    {19, "Welcome!\n\nThis will install the Harwick Game Channel software on your computer.\n\nPlease choose a "
         "destination path where you want to install the software.",
     "Willkommen!\n\nDieses Programm installiert die Harwick Game Channel Software auf Ihrem Computer.\n\nBitte "
     "wählen Sie den Zielordner, in den die Software installiert werden soll."},
    {21, "Select destination folder:", "Zielordner wählen:"},
    {22, "Select your Netscape folder where the netscape.exe file can be found.",
     "Wählen Sie Ihren Netscape-Ordner, in dem sich die Datei netscape.exe befindet."},
    {23, "Netscape was not found on your computer.\nThe Netscape plugin will not be installed.",
     "Netscape wurde auf Ihrem Computer nicht gefunden.\nDas Netscape-Plugin wird nicht installiert."},
    {24, "The Harwick Game Channel software requieres an installed Internet Exlorer 4.0 or higher.\nPlease click the "
         "link below to download the newest version from the Microsoft Internet Explorer website.\n\nAfter "
         "installing the Internet Explorer please start the Harwick Game Channel Installation again.",
     "Die Harwick Game Channel Software benötigt einen installierten Internet Explorer 4.0 oder höher.\nBitte "
     "klicken Sie auf den Link unten, um die neueste Version von der Microsoft Internet Explorer Website zu "
     "laden.\n\nStarten Sie die Harwick Game Channel Installation nach der Installation des Internet Explorers "
     "erneut."},
    {25, "1. Destination Folder:", "1. Zielordner:"},
    {26, "Cancel", "Abbrechen"},
    {27, "Install", "Installieren"},
    {28, "2. Installation Options:", "2. Installationsoptionen:"},
    {29, "The installation has been canceled. You may not be able to use the software.",
     "Die Installation wurde abgebrochen. Möglicherweise können Sie die Software nicht nutzen."},
    {30, "Please wait while installing the files...", "Bitte warten Sie, während die Dateien installiert werden..."},
};

// The forced language as a number, or -1 for none. English is 0 and German 1, so zero is a real
// choice and the test must be >= 0.
int gForced = -1;

}  // namespace

// A forced language wins over the environment. Without one, the first variable that is set and not
// empty decides alone, and the later ones are not read.
Language CurrentLanguage() {
  if (gForced >= 0) return Language(gForced);
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // An empty variable counts as unset. With LC_ALL empty, LC_MESSAGES unset and LANG
    // "de_DE.UTF-8" the result is German; with LC_ALL "C" it is English whatever LANG says. Just
    // the first two characters are compared, in lower case.
    if (v && *v) return std::strncmp(v, "de", 2) == 0 ? Language::German : Language::English;
  }
  return Language::English;
}

// Stays in force until ResetLanguage, which hands the choice back to the environment.
void SetLanguage(Language language) { gForced = int(language); }
void ResetLanguage() { gForced = -1; }

// Walks the table from the start, which is cheap for so few rows. A language other than German
// gets the English text. The pointer leads to the literal itself, so unlike LoadText's result it
// survives later calls.
const char* TextOf(int id, Language language) {
  for (const Entry& e : kTable)
    if (e.id == id) return language == Language::German ? e.german : e.english;
  // An empty string and not null, so that LoadText can copy the result without a check.
  return "";
}

// Callers that need two texts at once must copy the first before asking for the second, as
// SkinResources::AddText does by storing it in a std::string.
const char* LoadText(int id) {
  static char buffer[1024];
  // Copies at most 1023 bytes; a longer text is cut there. strncpy writes no closing zero when the
  // text fills that space, so the next line sets the last byte.
  std::strncpy(buffer, TextOf(id, CurrentLanguage()), sizeof buffer - 1);
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

}  // namespace installer
