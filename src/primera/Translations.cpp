/*
 * Keeps the messages in English, German and French side by side and feeds them to a translator.
 * The one list is turned at compile time into a two-column table for each foreign language, closed
 * by a null row. InitTransTables hands both tables to the translator, which from then on finds the
 * German or French text by its English wording.
 */
#include <array>
#include <iterator>

#include "primera/RoboIntl.h"

namespace vesk {
namespace {

// One text in its three languages. A further language needs a member here, a value in every row, a
// table from TableOf and a call in InitTransTables. A row that leaves a member out has null there,
// which would end that language's table early and lose the rows after it.
struct Message {
    const char* english;
    const char* german;
    const char* french;
};

// The English text is the key and has to match the caller's to the byte, line breaks and
// punctuation included; otherwise the caller gets its own text back. Translations need as many
// "%s" as the English, in the same order, because FillIn fills them from left to right: the text
// about moving a disc takes the error, then the source, then the destination.
constexpr Message kMessages[] = {
    {"Error removing disc from printer tray.\nPlease check status of robot.",
     "Konnte Disk nicht vom Druckertray nehmen.\nBitte überprüfen Sie den Status des Roboters.",
     "Erreur lors de l'extraction du disque du plateau de l'imprimante.\n"
     "Veuillez vérifier le statut du robot."},
    {"No writable disc found.\nPlease refill input tray.",
     "Konnte keine beschreibbare Disk mehr finden.\nBitte füllen Sie den Quellstapel auf.",
     "Pas de disque inscriptible trouvé.\nVeuillez recharger le plateau d'entrée."},
    {"Use secondary recorder", "Zweiten Rekorder benutzen", "Utiliser le graveur secondaire"},
    {"Both robot drivers are serving the same recorder.\nPlease reconfigure...",
     "Beide Roboter-Treiber bedienen gleichen Rekorder.\nBitte neu konfigurieren...",
     "Les deux pilotes du robot servent le même graveur.\nVeuillez reconfigurer..."},
    {"%s while moving disc\n"
     "from %s to %s.\n"
     "Please move disc manually or press cancel to abort.",
     "%s beim Bewegen der Disk\n"
     "von %s nach %s.\n"
     "Bitte, bewegen Sie die Disk per Hand oder drücken Sie auf Abbrechen.",
     "%s lors du déplacement du disque\n"
     "de %s to %s.\n"
     "Veuillez déplacer le disque manuellement ou cliquez sur annuler pour abandonner."},
    {"%s Driver Configuration", "%s Treiber-Konfiguration", "%s configuration du pilote"},
    {"%s\nis not valid firmware version.\nRobot could not work correctly.\nContinue?",
     "%s\n"
     "ist keine gültige Firmware-Version.\n"
     "Roboter könnte nicht korrekt arbeiten.\n"
     "Fortfahren?",
     "%s\n"
     "n'est pas une version valide de firmware.\n"
     "Le robot n'a pu travailler correctement.\n"
     "Continuer ?"},
    {"%s is known as\n%s '%s' recorder.\nDo you want to change this setting?",
     "%s ist bekannt als\n%s '%s' Rekorder.\nMöchten Sie diese Einstellung ändern?",
     "%s est reconnu comme\ngraveur %s '%s'.\nSouhaitez-vous changer ce paramétrage ?"},
    {"Print before burning", "Drucken vor dem Brennen", "Imprimer avant la gravure"},
    {"Parallelize burning and printing", "Brennen und Drucken parallelisieren",
     "Gravure et impression en parallèle"},
    {"Use left recorder", "Linken Rekorder benutzen", "Utiliser le graveur de gauche"},
    {"Cancel", "Abbrechen", "Annuler"},
    {"left", "links", "gauche"},
    {"right", "rechts", "droite"},
    {"printer", "Drucker", "imprimante"},
    {"recorder", "Rekorder", "graveur"},
    {"input tray", "Quellstapel", "plateau d'entrée"},
    {"output tray", "Zielstapel", "plateau de sortie"},
    {"waste bin", "Abfallkorb", "corbeille"},
    {"secondary recorder", "Zweiter Rekorder", "graveur secondaire"},
    {"pick disc", "Disk greifen", "choisir le disque"},
    {"General error", "Genereller Fehler", "Erreur générale"},
    {"Port error", "Portfehler", "Erreur de port"},
    {"No robot", "Kein Roboter", "Pas de robot"},
    {"Invalid command", "Falscher Befehl", "Commande invalide"},
    {"Robot was busy", "Roboter war beschäftigt", "Le robot était occupé"},
    {"Robot was paused", "Roboter pausierte", "Le robot était en pause"},
    {"Out of discs", "Keine Disks mehr", "Plus de disque"},
    {"Printer error", "Druckerfehler", "Erreur de l'imprimante"},
    {"Move error", "Transportfehler", "Erreur de déplacement"},
    {"System error", "Systemfehler", "Erreur du système"},
    {"No disc", "Keine Disk", "Pas de disque"},
    {"Printer busy", "Drucker beschäftigt", "Imprimante occupée"},
    {"Wrong response", "Falsche Antwort", "Réponse incorrecte"},
    {"Communication error", "Kommunikationsfehler", "Erreur de communication"},
    {"Robot not responding", "Roboter antwortet nicht", "Le robot ne répond pas"},
    {"Same command error", "Fehler: Gleicher Befehl", "Erreur de commande identique"},
    {"Robot was waiting", "Roboter hat gewartet", "Le robot attendait"},
    {"Exceptional error", "Ausnahmefehler", "Erreur exceptionnelle"},
    {"User aborted", "Vom Benutzer abgebrochen", "Interruption par l'utilisateur"},
    {"Disc picker error", "Diskgreiferfehler", "Erreur de saisi de disque"},
    {"Tray move error", "Traybewegungsfehler", "Erreur de déplacement du plateau"},
    {"Cartridge code error", "Patronencodefehler", "Erreur de code de la cartouche"},
    {"Cartridge empty error", "Fehler: Leere Patrone", "Erreur : cartouche vide"},
    {"Carriage move error", "Transportfehler", "Erreur de déplacement du chariot"},
    {"Cover open error", "Fehler: Offene Abdeckung", "Erreur d'ouverture du couvercle"},
};

// The pointer to member picks the column: for the row "left", &Message::german gives {"left",
// "links"} and &Message::french gives {"left", "gauche"}.
constexpr auto TableOf(const char* Message::*language) {
    // One row more than there are messages. The empty initializer makes all pointers null and the
    // loop below never reaches the last row, so InstallTranslationTable stops there instead of
    // reading past the array.
    std::array<StringLanguageTableElement, std::size(kMessages) + 1> table = {};
    auto row = table.begin();
    for (const Message& message : kMessages) *row++ = {message.english, message.*language};
    return table;
}

// Constants of the compiler, so they are ready even if InitTransTables is called while other
// statics are still being set up.
constexpr auto kGermanTable = TableOf(&Message::german);
constexpr auto kFrenchTable = TableOf(&Message::french);

}  // namespace

// Names are matched exactly: "German" selects a table, while "german", "English" or null selects
// none and leaves the texts as they are. The translator copies the rows into strings of its own.
void InitTransTables(CRoboIntl& translator, const char* language) {
    translator.InstallTranslationTable("German", kGermanTable.data());
    translator.InstallTranslationTable("French", kFrenchTable.data());
    translator.SetLanguage(language);
}

}  // namespace vesk
