<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>Build %1</source>
        <translation>Build %1</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Over %1</translation>
    </message>
    <message>
        <source>Copyright Orvane. All rights reserved.</source>
        <translation>Copyright Orvane. Alle rechten voorbehouden.</translation>
    </message>
</context>
<context>
    <name>CAttDisplayDlg</name>
    <message>
        <source>Display Attachments</source>
        <translation>Bijlagen weergeven</translation>
    </message>
    <message>
        <source>These files are attached to the form </source>
        <translation>Deze bestanden zijn aan het formulier toegevoegd </translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation>Bijlagen</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>&amp;Exporteren</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Verwijderen</translation>
    </message>
    <message>
        <source>There are the following restrictions for attachments:</source>
        <translation>Voor bijlagen gelden de volgende beperkingen:</translation>
    </message>
    <message>
        <source>Choose file to add </source>
        <translation>Toe te voegen bestand kiezen </translation>
    </message>
    <message>
        <source>File to add</source>
        <translation>Toe te voegen bestand</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Bladeren</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Toevoegen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuleren</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Selecteren</translation>
    </message>
    <message>
        <source>Attached: %1</source>
        <translation>Bijgevoegd: %1</translation>
    </message>
</context>
<context>
    <name>CBarcodeControl</name>
    <message>
        <source>%1 cannot be drawn: %2</source>
        <translation>%1 kan niet worden getekend: %2</translation>
    </message>
    <message>
        <source>Not drawn: %1</source>
        <translation>Niet getekend: %1</translation>
    </message>
    <message>
        <source>a character is not in code page 1252</source>
        <translation>een teken staat niet in codetabel 1252</translation>
    </message>
    <message>
        <source>the character %1 is not in code page 1252</source>
        <translation>het teken %1 staat niet in codetabel 1252</translation>
    </message>
    <message>
        <source>this kind of barcode cannot encode the value</source>
        <translation>dit soort streepjescode kan de waarde niet coderen</translation>
    </message>
    <message>
        <source>this kind of barcode is not drawn</source>
        <translation>dit soort streepjescode wordt niet getekend</translation>
    </message>
    <message>
        <source>Holds: %1</source>
        <translation>Bevat: %1</translation>
    </message>
    <message>
        <source>Barcode %1</source>
        <translation>Streepjescode %1</translation>
    </message>
</context>
<context>
    <name>CColorSettings</name>
    <message>
        <source>Mandatory Fields Highlight Color</source>
        <translation>Markeringskleur verplichte velden</translation>
    </message>
    <message>
        <source>Fields Highlight Color</source>
        <translation>Markeringskleur velden</translation>
    </message>
    <message>
        <source>Fields On Error Color</source>
        <translation>Kleur van foutieve velden</translation>
    </message>
    <message>
        <source>Border Hover Color</source>
        <translation>Randkleur bij aanwijzen</translation>
    </message>
    <message>
        <source>Click to choose the colour.</source>
        <translation>Klik om de kleur te kiezen.</translation>
    </message>
</context>
<context>
    <name>CComboboxControl</name>
    <message>
        <source>(empty)</source>
        <translation>(leeg)</translation>
    </message>
</context>
<context>
    <name>CConfigUpload</name>
    <message>
        <source>Please enter an integer between 1 and %1.</source>
        <translation>Voer een geheel getal tussen 1 en %1 in.</translation>
    </message>
    <message>
        <source>&amp;Connect through proxy</source>
        <translation>Verbinden via &amp;proxy</translation>
    </message>
    <message>
        <source>Proxy server &amp;name:</source>
        <translation>&amp;Naam van de proxyserver:</translation>
    </message>
    <message>
        <source>Proxy server &amp;port:</source>
        <translation>P&amp;oort van de proxyserver:</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>Upload the form packages through a proxy server.</source>
        <translation>Formulierpakketten via een proxyserver uploaden.</translation>
    </message>
    <message>
        <source>The name or address of the proxy server.</source>
        <translation>De naam of het adres van de proxyserver.</translation>
    </message>
    <message>
        <source>The port of the proxy server, from 1 to 65535.</source>
        <translation>De poort van de proxyserver, van 1 tot 65535.</translation>
    </message>
</context>
<context>
    <name>CConfigurationDlg</name>
    <message>
        <source>Upload Configurations</source>
        <translation>Uploaden</translation>
    </message>
    <message>
        <source>Background Colors</source>
        <translation>Achtergrondkleuren</translation>
    </message>
</context>
<context>
    <name>CControl</name>
    <message>
        <source>required</source>
        <translation>verplicht</translation>
    </message>
</context>
<context>
    <name>CDateField</name>
    <message>
        <source>Week %1</source>
        <translation>Week %1</translation>
    </message>
</context>
<context>
    <name>CEncryptionPassword</name>
    <message>
        <source>Please reenter the password.</source>
        <translation>Voer het wachtwoord opnieuw in.</translation>
    </message>
    <message>
        <source>&amp;Please enter the password:</source>
        <translation>&amp;Voer het wachtwoord in:</translation>
    </message>
</context>
<context>
    <name>CFileDialogX</name>
    <message>
        <source>Enable &amp;password</source>
        <translation>&amp;Wachtwoord inschakelen</translation>
    </message>
    <message>
        <source>Protects the saved file with a password: you are asked for it after you confirm the file name, and the file opens only with it.</source>
        <translation>Beveiligt het opgeslagen bestand met een wachtwoord: daarom wordt gevraagd nadat u de bestandsnaam hebt bevestigd, en het bestand opent alleen daarmee.</translation>
    </message>
</context>
<context>
    <name>CFormPropertiesDlg</name>
    <message>
        <source>&amp;Form id:</source>
        <translation>&amp;Formulier-id:</translation>
    </message>
    <message>
        <source>&amp;Title:</source>
        <translation>&amp;Titel:</translation>
    </message>
    <message>
        <source>&amp;Author:</source>
        <translation>&amp;Auteur:</translation>
    </message>
    <message>
        <source>&amp;Version:</source>
        <translation>&amp;Versie:</translation>
    </message>
    <message>
        <source>&amp;Description:</source>
        <translation>&amp;Beschrijving:</translation>
    </message>
    <message>
        <source>&amp;Keywords:</source>
        <translation>Tref&amp;woorden:</translation>
    </message>
    <message>
        <source>Form Properties</source>
        <translation>Formuliereigenschappen</translation>
    </message>
</context>
<context>
    <name>CHTTPUploadProgress</name>
    <message>
        <source>Uploading...</source>
        <translation>Bezig met uploaden...</translation>
    </message>
    <message>
        <source>C&amp;ancel</source>
        <translation>&amp;Annuleren</translation>
    </message>
</context>
<context>
    <name>CInstanceBar</name>
    <message>
        <source>Record number</source>
        <translation>Recordnummer</translation>
    </message>
    <message>
        <source>of %1</source>
        <translation>van %1</translation>
    </message>
</context>
<context>
    <name>CPXTMainFrame</name>
    <message>
        <source>Language: %1</source>
        <translation>Taal: %1</translation>
    </message>
</context>
<context>
    <name>CPageControls</name>
    <message>
        <source>The picture &apos;%1&apos; is left out: its member holds %2 MB, and more than %3 MiB of it come before its picture begins (setting %4).</source>
        <translation>De afbeelding &apos;%1&apos; wordt weggelaten: het onderdeel bevat %2 MB, waarvan meer dan %3 MiB vóór het begin van de afbeelding staat (instelling %4).</translation>
    </message>
    <message>
        <source>Some pictures of this form&apos;s help texts are not shown: they take more than %1 million pixels (setting %2).</source>
        <translation>Sommige afbeeldingen van de helpteksten van dit formulier worden niet getoond: ze beslaan meer dan %1 miljoen pixels (instelling %2).</translation>
    </message>
    <message>
        <source>Some help texts of this form are not shown: together they are longer than %1 KiB or have more than %2 tags (settings %3 and %4).</source>
        <translation>Sommige helpteksten van dit formulier worden niet getoond: samen zijn ze langer dan %1 KiB of hebben ze meer dan %2 tags (instellingen %3 en %4).</translation>
    </message>
</context>
<context>
    <name>CPrintDialogX</name>
    <message>
        <source>Form Options</source>
        <translation>Formulieropties</translation>
    </message>
    <message>
        <source>Print instance wise</source>
        <translation>Per instantie afdrukken</translation>
    </message>
    <message>
        <source>P&amp;rint All</source>
        <translation>&amp;Alles afdrukken</translation>
    </message>
    <message>
        <source>Print c&amp;urrent</source>
        <translation>&amp;Huidige afdrukken</translation>
    </message>
    <message>
        <source>Print &amp;instance</source>
        <translation>&amp;Instantie afdrukken</translation>
    </message>
    <message>
        <source>Shrink Output To Printable Area</source>
        <translation>Verkleinen tot het afdrukbare gebied</translation>
    </message>
</context>
<context>
    <name>CPrintJobTab</name>
    <message>
        <source>Append next page duplex</source>
        <translation>Volgende pagina dubbelzijdig toevoegen</translation>
    </message>
    <message>
        <source>Change Scale by:</source>
        <translation>Schaal wijzigen met:</translation>
    </message>
    <message>
        <source>Fit to page</source>
        <translation>Aanpassen aan pagina</translation>
    </message>
    <message>
        <source>Horizontal duplex</source>
        <translation>Dubbelzijdig horizontaal</translation>
    </message>
    <message>
        <source>Margin left:</source>
        <translation>Marge links:</translation>
    </message>
    <message>
        <source>Margin top:</source>
        <translation>Marge boven:</translation>
    </message>
    <message>
        <source>Needs Confirmation</source>
        <translation>Bevestiging vereist</translation>
    </message>
    <message>
        <source>Number of &amp;copies:</source>
        <translation>&amp;Aantal exemplaren:</translation>
    </message>
    <message>
        <source>Page number:</source>
        <translation>Paginanummer:</translation>
    </message>
    <message>
        <source>Print overlay</source>
        <translation>Overlay afdrukken</translation>
    </message>
    <message>
        <source>Printer:</source>
        <translation>Printer:</translation>
    </message>
    <message>
        <source>Tray:</source>
        <translation>Lade:</translation>
    </message>
    <message>
        <source>Vertical duplex</source>
        <translation>Dubbelzijdig verticaal</translation>
    </message>
</context>
<context>
    <name>CPropSheetEx</name>
    <message>
        <source>Closes the dialog box and saves the changed you have made</source>
        <translation>Sluit het dialoogvenster en slaat uw wijzigingen op</translation>
    </message>
    <message>
        <source>Closes the dialog box and does not save the changed you have made</source>
        <translation>Sluit het dialoogvenster zonder uw wijzigingen op te slaan</translation>
    </message>
    <message>
        <source>Provides help for the page</source>
        <translation>Toont de help bij deze pagina</translation>
    </message>
    <message>
        <source>Saves the changes and does not close the dialogbox</source>
        <translation>Slaat de wijzigingen op zonder het dialoogvenster te sluiten</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Toepassen</translation>
    </message>
</context>
<context>
    <name>CSearchDlg</name>
    <message>
        <source>Search Instance</source>
        <translation>Instantie zoeken</translation>
    </message>
    <message>
        <source>Search text</source>
        <translation>Zoektekst</translation>
    </message>
    <message>
        <source>&amp;Search</source>
        <translation>&amp;Zoeken</translation>
    </message>
</context>
<context>
    <name>CShellPrintUi</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CShellHost</name>
    <message>
        <source>Reading the package &apos;%1&apos;...</source>
        <translation>Het pakket &apos;%1&apos; wordt gelezen...</translation>
    </message>
    <message>
        <source>Exporting the data to &apos;%1&apos;...</source>
        <translation>De gegevens worden geëxporteerd naar &apos;%1&apos;...</translation>
    </message>
</context>
<context>
    <name>CStatusNotice</name>
    <message>
        <source>Saved: %1</source>
        <translation>Opgeslagen: %1</translation>
    </message>
    <message>
        <source>Print cancelled: %1</source>
        <translation>Afdrukken geannuleerd: %1</translation>
    </message>
    <message>
        <source>Printed: %1</source>
        <translation>Afgedrukt: %1</translation>
    </message>
    <message>
        <source>Saved as image: %1</source>
        <translation>Opgeslagen als afbeelding: %1</translation>
    </message>
    <message>
        <source>Saved as %1 images, the first: %2</source>
        <translation>Opgeslagen als %1 afbeeldingen, de eerste: %2</translation>
    </message>
    <message>
        <source>From the first record again: %1</source>
        <translation>Opnieuw vanaf het eerste record: %1</translation>
    </message>
    <message>
        <source>Not saved: %1</source>
        <translation>Niet opgeslagen: %1</translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation>Bezig met opslaan...</translation>
    </message>
    <message>
        <source>Printing: %1</source>
        <translation>Afdrukken: %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>a page shown: its place among the pages shown, its title</comment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Page hidden: %1</source>
        <translation>Pagina verborgen: %1</translation>
    </message>
    <message>
        <source>Record saved</source>
        <translation>Record opgeslagen</translation>
    </message>
    <message>
        <source>Exported: %1, 1 record</source>
        <translation>Geëxporteerd: %1, 1 record</translation>
    </message>
    <message>
        <source>Exported: %1, %2 records</source>
        <translation>Geëxporteerd: %1, %2 records</translation>
    </message>
    <message>
        <source>Export cancelled: %1 was left as it was</source>
        <translation>Export geannuleerd: %1 is gebleven zoals het was</translation>
    </message>
    <message>
        <source>Import of %1 cancelled: the records were left as they were</source>
        <translation>Import van %1 geannuleerd: de records zijn gebleven zoals ze waren</translation>
    </message>
    <message>
        <source>Imported: 1 record, %1</source>
        <translation>Geïmporteerd: 1 record, %1</translation>
    </message>
    <message>
        <source>Imported: %1 records, %2</source>
        <translation>Geïmporteerd: %1 records, %2</translation>
    </message>
</context>
<context>
    <name>CTextControl</name>
    <message>
        <source>%1 is valid now</source>
        <translation>%1 is nu geldig</translation>
    </message>
    <message>
        <source>The entry is valid now</source>
        <translation>De invoer is nu geldig</translation>
    </message>
    <message>
        <source>%1 is not valid</source>
        <translation>%1 is niet geldig</translation>
    </message>
    <message>
        <source>%1 is not valid: %2</source>
        <translation>%1 is niet geldig: %2</translation>
    </message>
    <message>
        <source>The entry is not valid</source>
        <translation>De invoer is niet geldig</translation>
    </message>
    <message>
        <source>The entry is not valid: %1</source>
        <translation>De invoer is niet geldig: %1</translation>
    </message>
</context>
<context>
    <name>CUpdateDlg</name>
    <message>
        <source>Update Check</source>
        <translation>Controle op updates</translation>
    </message>
    <message>
        <source>Installed Version</source>
        <translation>Geïnstalleerde versie</translation>
    </message>
    <message>
        <source>Available Version</source>
        <translation>Beschikbare versie</translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation>&amp;Bijwerken</translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <source>&amp;Open...</source>
        <translation>&amp;Openen...</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Sluiten</translation>
    </message>
    <message>
        <source>Close A&amp;ll</source>
        <translation>A&amp;lles sluiten</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>O&amp;pslaan</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Opslaan &amp;als...</translation>
    </message>
    <message>
        <source>Save and Uploa&amp;d</source>
        <translation>Opslaan en &amp;uploaden</translation>
    </message>
    <message>
        <source>Save as Ima&amp;ge...</source>
        <translation>Opslaan als af&amp;beelding...</translation>
    </message>
    <message>
        <source>&amp;Print...</source>
        <translation>Af&amp;drukken...</translation>
    </message>
    <message>
        <source>Se&amp;tup Printer...</source>
        <translation>Printer &amp;instellen...</translation>
    </message>
    <message>
        <source>&amp;Send via Email</source>
        <translation>Ver&amp;zenden via e-mail</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>A&amp;fsluiten</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Ongedaan maken</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>K&amp;nippen</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopiëren</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Plakken</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Verwijderen</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>Alles &amp;selecteren</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Bestand</translation>
    </message>
    <message>
        <source>F&amp;orm</source>
        <translation>F&amp;ormulier</translation>
    </message>
    <message>
        <source>&amp;Record</source>
        <translation>&amp;Record</translation>
    </message>
    <message>
        <source>&amp;Zoom</source>
        <translation>&amp;Zoom</translation>
    </message>
    <message>
        <source>&amp;Actions</source>
        <translation>&amp;Acties</translation>
    </message>
    <message>
        <source>Tools and &amp;Help</source>
        <translation>Extra en &amp;help</translation>
    </message>
    <message>
        <source>&amp;Status Bar</source>
        <translation>&amp;Statusbalk</translation>
    </message>
    <message>
        <source>&amp;Highlight Color Bar</source>
        <translation>&amp;Markeringskleurbalk</translation>
    </message>
    <message>
        <source>Highlight &amp;Mandatory Fields</source>
        <translation>Verplichte velden ma&amp;rkeren</translation>
    </message>
    <message>
        <source>Show &amp;Border Hover Color</source>
        <translation>Randkleur bij aanwijzen &amp;tonen</translation>
    </message>
    <message>
        <source>Highlight &amp;Fields</source>
        <translation>&amp;Velden markeren</translation>
    </message>
    <message>
        <source>Show &amp;Error Messages in Window</source>
        <translation>&amp;Foutmeldingen in venster tonen</translation>
    </message>
    <message>
        <source>Zoom to 100%</source>
        <translation>Zoomen naar 100%</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>&amp;Inzoomen</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>&amp;Uitzoomen</translation>
    </message>
    <message>
        <source>Adjust To Page Width</source>
        <translation>Aanpassen aan paginabreedte</translation>
    </message>
    <message>
        <source>Adjust To Page Height</source>
        <translation>Aanpassen aan paginahoogte</translation>
    </message>
    <message>
        <source>&amp;First Page</source>
        <translation>&amp;Eerste pagina</translation>
    </message>
    <message>
        <source>&amp;Previous Page</source>
        <translation>&amp;Vorige pagina</translation>
    </message>
    <message>
        <source>&amp;Next Page</source>
        <translation>Vol&amp;gende pagina</translation>
    </message>
    <message>
        <source>&amp;Last Page</source>
        <translation>&amp;Laatste pagina</translation>
    </message>
    <message>
        <source>Show &amp;Attachments...</source>
        <translation>&amp;Bijlagen weergeven...</translation>
    </message>
    <message>
        <source>&amp;Upload Form Package...</source>
        <translation>Formulierpakket &amp;uploaden...</translation>
    </message>
    <message>
        <source>&amp;German</source>
        <translation>&amp;Duits</translation>
    </message>
    <message>
        <source>&amp;English</source>
        <translation>&amp;Engels</translation>
    </message>
    <message>
        <source>&amp;Dutch</source>
        <translation>&amp;Nederlands</translation>
    </message>
    <message>
        <source>&amp;French</source>
        <translation>&amp;Frans</translation>
    </message>
    <message>
        <source>For&amp;m Properties...</source>
        <translation>Formuliereigen&amp;schappen...</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Nieuw</translation>
    </message>
    <message>
        <source>Discard &amp;Changes</source>
        <translation>&amp;Wijzigingen negeren</translation>
    </message>
    <message>
        <source>Cop&amp;y</source>
        <translation>&amp;Kopiëren</translation>
    </message>
    <message>
        <source>Clea&amp;r</source>
        <translation>Wi&amp;ssen</translation>
    </message>
    <message>
        <source>&amp;First Record</source>
        <translation>&amp;Eerste record</translation>
    </message>
    <message>
        <source>&amp;Previous Record</source>
        <translation>V&amp;orige record</translation>
    </message>
    <message>
        <source>Ne&amp;xt Record</source>
        <translation>Vol&amp;gende record</translation>
    </message>
    <message>
        <source>L&amp;ast Record</source>
        <translation>&amp;Laatste record</translation>
    </message>
    <message>
        <source>Searc&amp;h Instance</source>
        <translation>Instantie &amp;zoeken</translation>
    </message>
    <message>
        <source>Search A&amp;gain</source>
        <translation>Ver&amp;der zoeken</translation>
    </message>
    <message>
        <source>&amp;Import Data...</source>
        <translation>Gegevens &amp;importeren...</translation>
    </message>
    <message>
        <source>&amp;Export Data...</source>
        <translation>Gegevens e&amp;xporteren...</translation>
    </message>
    <message>
        <source>Send Data via E&amp;mail...</source>
        <translation>Gegevens verzenden via e-&amp;mail...</translation>
    </message>
    <message>
        <source>&amp;Encode Form Package...</source>
        <translation>Formulierpakket &amp;versleutelen...</translation>
    </message>
    <message>
        <source>Remove Password</source>
        <translation>Wachtwoord verwijderen</translation>
    </message>
    <message>
        <source>&amp;Settings...</source>
        <translation>&amp;Instellingen...</translation>
    </message>
    <message>
        <source>&amp;Cascade</source>
        <translation>&amp;Trapsgewijs</translation>
    </message>
    <message>
        <source>&amp;Tile</source>
        <translation>&amp;Naast elkaar</translation>
    </message>
    <message>
        <source>Paxtile Rerori &amp;Help...</source>
        <translation>&amp;Help bij Paxtile Rerori...</translation>
    </message>
    <message>
        <source>Paxtile Rerori on the &amp;Web</source>
        <translation>Paxtile Rerori op het &amp;web</translation>
    </message>
    <message>
        <source>&amp;Search for Updates...</source>
        <translation>Naar &amp;updates zoeken...</translation>
    </message>
    <message>
        <source>&amp;About Paxtile Rerori...</source>
        <translation>&amp;Over Paxtile Rerori...</translation>
    </message>
    <message>
        <source>&amp;Toolbars</source>
        <translation>&amp;Werkbalken</translation>
    </message>
    <message>
        <source>&amp;Switch Form Language</source>
        <translation>Formulier&amp;taal wijzigen</translation>
    </message>
    <message>
        <source>Switch Paxtile Rerori &amp;Language</source>
        <translation>&amp;Taal van Paxtile Rerori wijzigen</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>Be&amp;werken</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>Beel&amp;d</translation>
    </message>
    <message>
        <source>&amp;Security</source>
        <translation>Be&amp;veiliging</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>E&amp;xtra</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>Ve&amp;nster</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Highlight Color Bar</source>
        <translation>Markeringskleurbalk</translation>
    </message>
    <message>
        <source>Sa&amp;ve</source>
        <translation>O&amp;pslaan</translation>
    </message>
    <message>
        <source>The form has no other language</source>
        <translation>Het formulier heeft geen andere taal</translation>
    </message>
    <message>
        <source>No form is open</source>
        <translation>Geen formulier geopend</translation>
    </message>
</context>
<context>
    <name>Strings</name>
    <message>
        <source>%1, line %2: the polygon &apos;%3&apos; has the point %4, %5 outside its rectangle: a polygon&apos;s points are fractions of its width and height, from 0 to 1, and this one is drawn beyond it.</source>
        <translation>%1, regel %2: de veelhoek &apos;%3&apos; heeft het punt %4, %5 buiten zijn rechthoek: de punten van een veelhoek zijn breuken van zijn breedte en hoogte, van 0 tot 1, en dit punt wordt erbuiten getekend.</translation>
    </message>
    <message>
        <source>%1, line %2: the calculation of the number &apos;%3&apos; asks $%3.empty, which is true for a typed 0 as well: a 0 typed into the field is replaced. Ask $%3._empty == 1, which only an empty number is.</source>
        <translation>%1, regel %2: de berekening van het getal &apos;%3&apos; vraagt $%3.empty, wat ook waar is voor een getypte 0: een 0 die in het veld getypt is, wordt vervangen. Vraag $%3._empty == 1, wat alleen een leeg getal is.</translation>
    </message>
    <message>
        <source>%1, line %2: the script writes &apos;.value.error =&apos;, which the program reads as &apos;.errorMsg = =&apos;: the script does not run, and its element gets no message. Write this.value.error &quot;text&quot;; without &apos;=&apos;.</source>
        <translation>%1, regel %2: het script schrijft &apos;.value.error =&apos;, wat het programma leest als &apos;.errorMsg = =&apos;: het script wordt niet uitgevoerd en zijn element krijgt geen melding. Schrijf this.value.error &quot;tekst&quot;; zonder &apos;=&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the control &apos;%3&apos; has the parameter &apos;%4&apos;, which the program does not read; it is ignored. Write &apos;%5&apos;.</source>
        <translation>%1, regel %2: het besturingselement &apos;%3&apos; heeft de parameter &apos;%4&apos;, die het programma niet leest; hij wordt genegeerd. Schrijf &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the title of the label &apos;%3&apos; holds a placeholder ${...}, which a 2.x form&apos;s label shows as written, on the screen and on paper. A read-only text field bound to the element shows its value.</source>
        <translation>%1, regel %2: de titel van het label &apos;%3&apos; bevat een plaatshouder ${...}, die het label van een 2.x-formulier toont zoals hij geschreven is, op het scherm en op papier. Een alleen-lezen tekstveld dat aan het element gebonden is, toont zijn waarde.</translation>
    </message>
    <message>
        <source>%1, line %2: the placeholder %4 in the %5 of the control &apos;%3&apos; names no field and no element of the form; it stays as written.</source>
        <translation>%1, regel %2: de plaatshouder %4 in %5 van het besturingselement &apos;%3&apos; noemt geen veld en geen element van het formulier; hij blijft staan zoals hij geschreven is.</translation>
    </message>
    <message>
        <source>%1, line %2: the picture &apos;%3&apos; names &apos;%4&apos;, which is no member of the package: it shows no picture.</source>
        <translation>%1, regel %2: de afbeelding &apos;%3&apos; noemt &apos;%4&apos;, dat geen onderdeel van het pakket is: ze toont geen afbeelding.</translation>
    </message>
    <message>
        <source>%1, line %2: the control &apos;%3&apos; names &apos;%4&apos;, which is no command without &apos;action:&apos; and no member of the package: a click does nothing. Write &apos;%5&apos;.</source>
        <translation>%1, regel %2: het besturingselement &apos;%3&apos; noemt &apos;%4&apos;, dat zonder &apos;action:&apos; geen opdracht is en geen onderdeel van het pakket: een klik doet niets. Schrijf &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the control &apos;%3&apos; names &apos;%4&apos;, which is no command, no web or mail address and no member of the package: a click does nothing.</source>
        <translation>%1, regel %2: het besturingselement &apos;%3&apos; noemt &apos;%4&apos;, dat geen opdracht, geen web- of e-mailadres en geen onderdeel van het pakket is: een klik doet niets.</translation>
    </message>
    <message>
        <source>%1, line %2: &apos;%4&apos; holds the placeholder %3, but recipients take no placeholders: the mail is addressed to it as written.</source>
        <translation>%1, regel %2: &apos;%4&apos; bevat de plaatshouder %3, maar ontvangers nemen geen plaatshouders: de e-mail wordt geadresseerd zoals hij geschreven is.</translation>
    </message>
    <message>
        <source>%1, line %2: &apos;%3&apos; is &apos;%4&apos;, which is no whole number; the program reads %5. Write the number alone (attMaxSize in kilobytes of 1000 bytes).</source>
        <translation>%1, regel %2: &apos;%3&apos; is &apos;%4&apos;, wat geen geheel getal is; het programma leest %5. Schrijf alleen het getal (attMaxSize in kilobytes van 1000 bytes).</translation>
    </message>
    <message>
        <source>The target &quot;%1&quot; of a button or link is no command (&quot;action:&quot;), no web or mail address and no member of the package: a click on it does nothing.</source>
        <translation>Het doel &quot;%1&quot; van een knop of koppeling is geen opdracht (&quot;action:&quot;), geen web- of e-mailadres en geen onderdeel van het pakket: een klik erop doet niets.</translation>
    </message>
    <message>
        <source>The element &apos;%1&apos; is not expected where it stands, or an element it needs is missing.</source>
        <translation>Het element &apos;%1&apos; wordt op die plaats niet verwacht, of een element dat het nodig heeft ontbreekt.</translation>
    </message>
    <message>
        <source>The element &apos;%1&apos; has an attribute it may not have, or lacks one it needs.</source>
        <translation>Het element &apos;%1&apos; heeft een attribuut dat het niet mag hebben, of mist er een dat het nodig heeft.</translation>
    </message>
    <message>
        <source>A value of the element &apos;%1&apos; is not one its schema allows.</source>
        <translation>Een waarde van het element &apos;%1&apos; is er geen die het schema toestaat.</translation>
    </message>
    <message>
        <source>No schema is known for the namespace &apos;%1&apos; of its root element.</source>
        <translation>Voor de naamruimte &apos;%1&apos; van het hoofdelement is geen schema bekend.</translation>
    </message>
    <message>
        <source>It does not match its schema (error %1 of the XML reader).</source>
        <translation>Het komt niet overeen met het schema (fout %1 van de XML-lezer).</translation>
    </message>
    <message>
        <source>forms cannot use WebAssembly; it is switched off in this program.</source>
        <translation>formulieren kunnen WebAssembly niet gebruiken; het is in dit programma uitgeschakeld.</translation>
    </message>
    <message>
        <source>not well-formed XML: line %1, column %2: %3</source>
        <translation>geen welgevormde XML: regel %1, kolom %2: %3</translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <translation>Het bestand kan niet worden gelezen.</translation>
    </message>
    <message>
        <source>The file is too large to be read into memory.</source>
        <translation>Het bestand is te groot om in het geheugen te worden gelezen.</translation>
    </message>
    <message>
        <source>Unable to decrypt the file. It has no valid package header.</source>
        <translation>Het bestand kan niet worden ontsleuteld. Het heeft geen geldige pakketkop.</translation>
    </message>
    <message>
        <source>The package is protected by a password, and none was given.</source>
        <translation>Het pakket is beveiligd met een wachtwoord, en er is er geen opgegeven.</translation>
    </message>
    <message>
        <source>The package is truncated or damaged: it ends too early, or some of its bytes have changed.</source>
        <translation>Het pakket is afgekapt of beschadigd: het eindigt te vroeg, of sommige bytes zijn veranderd.</translation>
    </message>
    <message>
        <source>Two members have the same name apart from upper and lower case.</source>
        <translation>Twee onderdelen hebben dezelfde naam, afgezien van hoofd- en kleine letters.</translation>
    </message>
    <message>
        <source>The text is not well-formed XML (error %1 of the XML reader).</source>
        <translation>De tekst is geen welgevormde XML (fout %1 van de XML-lezer).</translation>
    </message>
    <message>
        <source>Its elements are nested more than %1 deep.</source>
        <translation>De elementen zijn meer dan %1 niveaus diep genest.</translation>
    </message>
    <message>
        <source>A text, name or value in it is longer than the XML reader takes.</source>
        <translation>Een tekst, naam of waarde erin is langer dan de XML-lezer aanneemt.</translation>
    </message>
    <message>
        <source>It does not begin with an element.</source>
        <translation>Het begint niet met een element.</translation>
    </message>
    <message>
        <source>Something follows the end of its root element.</source>
        <translation>Na het einde van het hoofdelement volgt nog iets.</translation>
    </message>
    <message>
        <source>It holds a character that XML does not allow.</source>
        <translation>Het bevat een teken dat XML niet toestaat.</translation>
    </message>
    <message>
        <source>It refers to an entity (&apos;&amp;...;&apos;) that XML does not know, or does not end one.</source>
        <translation>Het verwijst naar een entiteit (&apos;&amp;...;&apos;) die XML niet kent, of sluit er een niet af.</translation>
    </message>
    <message>
        <source>An attribute is written wrongly: without quotes, &apos;=&apos; or value, with &apos;&lt;&apos; in its value, or twice.</source>
        <translation>Een attribuut is verkeerd geschreven: zonder aanhalingstekens, &apos;=&apos; of waarde, met &apos;&lt;&apos; in de waarde, of dubbel.</translation>
    </message>
    <message>
        <source>An end tag does not match its start tag.</source>
        <translation>Een eindtag past niet bij de begintag.</translation>
    </message>
    <message>
        <source>It ends before an element, comment or declaration is closed.</source>
        <translation>Het eindigt voordat een element, commentaar of declaratie is afgesloten.</translation>
    </message>
    <message>
        <source>A name uses a prefix whose namespace is not declared, or is written wrongly.</source>
        <translation>Een naam gebruikt een voorvoegsel waarvan de naamruimte niet is gedeclareerd, of is verkeerd geschreven.</translation>
    </message>
    <message>
        <source>A tag or a name is written wrongly.</source>
        <translation>Een tag of een naam is verkeerd geschreven.</translation>
    </message>
    <message>
        <source>Its character encoding is not supported.</source>
        <translation>De tekencodering wordt niet ondersteund.</translation>
    </message>
    <message>
        <source>It has no root element.</source>
        <translation>Het heeft geen hoofdelement.</translation>
    </message>
    <message>
        <source>Document type declarations are not allowed.</source>
        <translation>Documenttypedeclaraties zijn niet toegestaan.</translation>
    </message>
    <message>
        <source>It has more than %1 nodes, the most the documents of a form may have (setting %2).</source>
        <translation>Het heeft meer dan %1 knooppunten, het maximum dat de documenten van een formulier mogen hebben (instelling %2).</translation>
    </message>
    <message>
        <source>Reading it took longer than its work may take.</source>
        <translation>Het lezen duurde langer dan het werk mag duren.</translation>
    </message>
    <message>
        <source>It is too large to be read.</source>
        <translation>Het is te groot om gelezen te worden.</translation>
    </message>
    <message>
        <source>An element has more than %1 attributes.</source>
        <translation>Een element heeft meer dan %1 attributen.</translation>
    </message>
    <message>
        <source>The element &apos;%1&apos; has more than %2 child elements, the most an element may have where it is checked.</source>
        <translation>Het element &apos;%1&apos; heeft meer dan %2 kindelementen, het maximum dat een element mag hebben waar het gecontroleerd wordt.</translation>
    </message>
    <message>
        <source>It is larger than %1 MiB, the most a document may have (setting %2).</source>
        <translation>Het is groter dan %1 MiB, het maximum dat een document mag hebben (instelling %2).</translation>
    </message>
    <message>
        <source>Its records, with the document they are read from, take more than %1 MiB, the most the data of a form may take (setting %2).</source>
        <translation>De records nemen samen met het document waaruit ze worden gelezen meer dan %1 MiB in beslag, het maximum dat de gegevens van een formulier mogen innemen (instelling %2).</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not opened: it brings a print job of its own (%2), and a package never prints itself. A print job can only be given when the program is started.</source>
        <translation>Het pakket &apos;%1&apos; wordt niet geopend: het brengt een eigen afdruktaak mee (%2), en een pakket drukt zichzelf nooit af. Een afdruktaak kan alleen bij het starten van het programma worden meegegeven.</translation>
    </message>
    <message>
        <source>The package member &apos;%1&apos; is not well-formed XML: line %2, column %3.
%4</source>
        <translation>Het pakketonderdeel &apos;%1&apos; is geen welgevormde XML: regel %2, kolom %3.
%4</translation>
    </message>
    <message>
        <source>The package member &apos;%1&apos; does not match its schema: line %2.
%3</source>
        <translation>Het pakketonderdeel &apos;%1&apos; komt niet overeen met zijn schema: regel %2.
%3</translation>
    </message>
    <message>
        <source>The package member &apos;%1&apos; cannot be read: line %2.
%3</source>
        <translation>Het pakketonderdeel &apos;%1&apos; kan niet worden gelezen: regel %2.
%3</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is truncated or damaged: it ends too early, or some of its bytes have changed. Open a whole copy of it.</source>
        <translation>Het pakket &apos;%1&apos; is afgekapt of beschadigd: het houdt te vroeg op, of sommige van zijn bytes zijn veranderd. Open een volledige kopie ervan.</translation>
    </message>
    <message>
        <source>The layout &apos;%1&apos; is not well-formed XML: line %2, column %3.
%4
The page shows only what stands before that place.</source>
        <translation>De lay-out &apos;%1&apos; is geen welgevormde XML: regel %2, kolom %3.
%4
De pagina toont alleen wat vóór die plaats staat.</translation>
    </message>
    <message>
        <source>%1, line %2: the segment has a control with the id &apos;%3&apos; already (line %4); only the first is shown.</source>
        <translation>%1, regel %2: het segment heeft al een besturingselement met de id &apos;%3&apos; (regel %4); alleen het eerste wordt getoond.</translation>
    </message>
    <message>
        <source>%1, line %2: the block has a control with the id &apos;%3&apos; already (line %4); only the first is shown.</source>
        <translation>%1, regel %2: het blok heeft al een besturingselement met de id &apos;%3&apos; (regel %4); alleen het eerste wordt getoond.</translation>
    </message>
    <message>
        <source>The style class &apos;%1&apos; is based on itself or on a chain of more than %2 classes: it takes nothing from its base, and the same holds for any other class like it.</source>
        <translation>De stijlklasse &apos;%1&apos; is gebaseerd op zichzelf of op een keten van meer dan %2 klassen: ze neemt niets over van haar basis, en dat geldt ook voor elke andere klasse zoals zij.</translation>
    </message>
    <message>
        <source>The form&apos;s style classes hold more than %1 style attributes, their budget: the classes past it take nothing from their bases.</source>
        <translation>De stijlklassen van het formulier bevatten meer dan %1 stijlkenmerken, hun budget: de klassen daarna nemen niets over van hun basis.</translation>
    </message>
    <message>
        <source>the file is too large</source>
        <translation>het bestand is te groot</translation>
    </message>
    <message>
        <source>This form contains linked datasets and is therefore 
not suitable for usage with the Paxtile Rerori.</source>
        <translation>Dit formulier bevat gekoppelde gegevenssets en is daarom 
niet geschikt voor Paxtile Rerori.</translation>
    </message>
    <message>
        <source>Date, Min-Range = %1, Max-Range = %2</source>
        <translation>Datum, minimum = %1, maximum = %2</translation>
    </message>
    <message>
        <source>Number, Precision = %1, Scale = %2, Min-Range = %3, Max-Range = %4</source>
        <translation>Getal, precisie = %1, decimalen = %2, minimum = %3, maximum = %4</translation>
    </message>
    <message>
        <source>,</source>
        <translation>,</translation>
    </message>
    <message>
        <source>.</source>
        <translation>.</translation>
    </message>
    <message>
        <source>Jan</source>
        <translation>jan</translation>
    </message>
    <message>
        <source>Feb</source>
        <translation>feb</translation>
    </message>
    <message>
        <source>Mar</source>
        <translation>mrt</translation>
    </message>
    <message>
        <source>Apr</source>
        <translation>apr</translation>
    </message>
    <message>
        <source>May</source>
        <translation>mei</translation>
    </message>
    <message>
        <source>Jun</source>
        <translation>jun</translation>
    </message>
    <message>
        <source>Jul</source>
        <translation>jul</translation>
    </message>
    <message>
        <source>Aug</source>
        <translation>aug</translation>
    </message>
    <message>
        <source>Sep</source>
        <translation>sep</translation>
    </message>
    <message>
        <source>Oct</source>
        <translation>okt</translation>
    </message>
    <message>
        <source>Nov</source>
        <translation>nov</translation>
    </message>
    <message>
        <source>Dec</source>
        <translation>dec</translation>
    </message>
    <message>
        <source>January</source>
        <translation>januari</translation>
    </message>
    <message>
        <source>February</source>
        <translation>februari</translation>
    </message>
    <message>
        <source>March</source>
        <translation>maart</translation>
    </message>
    <message>
        <source>April</source>
        <translation>april</translation>
    </message>
    <message>
        <source>June</source>
        <translation>juni</translation>
    </message>
    <message>
        <source>July</source>
        <translation>juli</translation>
    </message>
    <message>
        <source>August</source>
        <translation>augustus</translation>
    </message>
    <message>
        <source>September</source>
        <translation>september</translation>
    </message>
    <message>
        <source>October</source>
        <translation>oktober</translation>
    </message>
    <message>
        <source>November</source>
        <translation>november</translation>
    </message>
    <message>
        <source>December</source>
        <translation>december</translation>
    </message>
    <message>
        <source>Unknown control being loaded</source>
        <translation>Er wordt een onbekend besturingselement geladen</translation>
    </message>
    <message>
        <source>The following errors occured:
%1
%2</source>
        <translation>De volgende fouten zijn opgetreden:
%1
%2</translation>
    </message>
    <message>
        <source>Please correct all errors of the pages:
%1%2</source>
        <translation>Corrigeer alle fouten op de pagina&apos;s:
%1%2</translation>
    </message>
    <message>
        <source>%1 (invalid data)
</source>
        <translation>%1 (ongeldige gegevens)
</translation>
    </message>
    <message>
        <source>%1: %2 (mandatory field)
</source>
        <translation>%1: %2 (verplicht veld)
</translation>
    </message>
    <message>
        <source>%1: %2 (invalid data)
</source>
        <translation>%1: %2 (ongeldige gegevens)
</translation>
    </message>
    <message>
        <source>These values are kept although their checks fail, as they already did when the record was shown:
%1%2</source>
        <translation>Deze waarden blijven behouden hoewel hun controle mislukt, zoals die al mislukte toen het record werd getoond:
%1%2</translation>
    </message>
    <message>
        <source>Not recalculated: this value is from before the last change, because its calculation did not run to its end.</source>
        <translation>Niet opnieuw berekend: deze waarde is van vóór de laatste wijziging, omdat de berekening ervan niet tot het einde liep.</translation>
    </message>
    <message>
        <source>%1: %2 (not recalculated)
</source>
        <translation>%1: %2 (niet opnieuw berekend)
</translation>
    </message>
    <message>
        <source>These calculated values were not recalculated and are saved as they stood before the last change:
%1</source>
        <translation>Deze berekende waarden zijn niet opnieuw berekend en worden opgeslagen zoals ze vóór de laatste wijziging stonden:
%1</translation>
    </message>
    <message>
        <source>This form&apos;s calculations, defaults and validations cannot run: the script program &apos;%1&apos; could not be started (it is missing beside this program or the system refused it). Calculated fields are not recalculated; they are marked, and a save says so.</source>
        <translation>De berekeningen, standaardwaarden en controles van dit formulier kunnen niet worden uitgevoerd: het scriptprogramma &apos;%1&apos; kon niet worden gestart (het ontbreekt naast dit programma of het systeem heeft het geweigerd). Berekende velden worden niet opnieuw berekend; ze zijn gemarkeerd, en bij het opslaan wordt dat gemeld.</translation>
    </message>
    <message>
        <source>Not recalculated: %1. A calculation did not run to its end: the marked fields keep their values from before the last change.</source>
        <translation>Niet opnieuw berekend: %1. Een berekening liep niet tot het einde: de gemarkeerde velden behouden hun waarden van vóór de laatste wijziging.</translation>
    </message>
    <message>
        <source>Key cannot be empty</source>
        <translation>De sleutel mag niet leeg zijn</translation>
    </message>
    <message>
        <source>Unsupported input File size</source>
        <translation>Niet-ondersteunde grootte van het invoerbestand</translation>
    </message>
    <message>
        <source>Encryption failed!</source>
        <translation>Versleutelen is mislukt!</translation>
    </message>
    <message>
        <source>The package header is damaged: it is not a form package.</source>
        <translation>De kop van het pakket is beschadigd: het is geen formulierpakket.</translation>
    </message>
    <message>
        <source>The decrypted data end in an invalid padding: the key is wrong or the file is damaged.</source>
        <translation>De ontsleutelde gegevens eindigen met een ongeldige opvulling: de sleutel is onjuist of het bestand is beschadigd.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is too large to be read into memory.</source>
        <translation>Het bestand &apos;%1&apos; is te groot om in het geheugen te worden gelezen.</translation>
    </message>
    <message>
        <source>Could not create the memory file.</source>
        <translation>Het geheugenbestand kon niet worden gemaakt.</translation>
    </message>
    <message>
        <source>The dokument
&apos;%1&apos;
could not be saved:

%2</source>
        <translation>Het document
&apos;%1&apos;
kon niet worden opgeslagen:

%2</translation>
    </message>
    <message>
        <source>Failed to save as UTF-8 encoded file.</source>
        <translation>Opslaan als UTF-8-bestand is mislukt.</translation>
    </message>
    <message>
        <source>Password should contain more than one character.</source>
        <translation>Het wachtwoord moet meer dan één teken bevatten.</translation>
    </message>
    <message>
        <source>Password should not contain same character.</source>
        <translation>Het wachtwoord mag niet uit één herhaald teken bestaan.</translation>
    </message>
    <message>
        <source>Please enter no more than %1 characters.</source>
        <translation>Voer niet meer dan %1 tekens in.</translation>
    </message>
    <message>
        <source>Error:
Code = 0x%1
Source = Line : %2; Char : %3
Error Description = %4
</source>
        <translation>Fout:
Code = 0x%1
Bron = regel: %2; teken: %3
Foutbeschrijving = %4
</translation>
    </message>
    <message>
        <source>The archive &apos;%1&apos; could not be read or written: %2</source>
        <translation>Het archief &apos;%1&apos; kon niet worden gelezen of geschreven: %2</translation>
    </message>
    <message>
        <source>The file
&apos;%1&apos;
is read-only and cannot be overwritten.

Do you want to save it under another name?</source>
        <translation>Het bestand
&apos;%1&apos;
is alleen-lezen en kan niet worden overschreven.

Wilt u het onder een andere naam opslaan?</translation>
    </message>
    <message>
        <source>The member &apos;%1&apos; could not be read when the package was opened, and its stored bytes are not at hand: the package &apos;%2&apos; is not saved, so that nothing of it is lost.</source>
        <translation>Het onderdeel &apos;%1&apos; kon bij het openen van het pakket niet worden gelezen en de opgeslagen bytes ervan zijn niet beschikbaar: het pakket &apos;%2&apos; wordt niet opgeslagen, zodat er niets van verloren gaat.</translation>
    </message>
    <message>
        <source>Highlight Mandatory Fields</source>
        <translation>Verplichte velden markeren</translation>
    </message>
    <message>
        <source>Show Border Hover Color</source>
        <translation>Randkleur bij aanwijzen</translation>
    </message>
    <message>
        <source>Highlight Fields</source>
        <translation>Velden markeren</translation>
    </message>
    <message>
        <source>Show Error Messages in Window</source>
        <translation>Foutmeldingen in venster</translation>
    </message>
    <message>
        <source>Adjust To Page Width</source>
        <translation>Aanpassen aan paginabreedte</translation>
    </message>
    <message>
        <source>Fit To Page</source>
        <translation>Hele pagina</translation>
    </message>
    <message>
        <source>Extra and Help</source>
        <translation>Extra en help</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Formulier</translation>
    </message>
    <message>
        <source>PXT Rerori Files (*.pxtp)|*.pxtp|All Files (*.*)|*.*||</source>
        <translation>PXT Rerori-bestanden (*.pxtp)|*.pxtp|Alle bestanden (*.*)|*.*||</translation>
    </message>
    <message>
        <source>Paxtile Rerori Settings</source>
        <translation>Instellingen van Paxtile Rerori</translation>
    </message>
    <message>
        <source>Instance %1 of %2    </source>
        <translation>Instantie %1 van %2    </translation>
    </message>
    <message>
        <source>Proxy server name cannot be empty.</source>
        <translation>De naam van de proxyserver mag niet leeg zijn.</translation>
    </message>
    <message>
        <source>Proxy server port cannot be zero.</source>
        <translation>De poort van de proxyserver mag niet nul zijn.</translation>
    </message>
    <message>
        <source>Page %1 of %2     </source>
        <translation>Pagina %1 van %2     </translation>
    </message>
    <message>
        <source>File</source>
        <translation>Bestand</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Acties</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Unable to open the file. 
The file name (including the full path) must not contain more than 100 characters.
Please rename the file accordingly.</source>
        <translation>Kan het bestand niet openen. 
De bestandsnaam (inclusief het volledige pad) mag niet langer zijn dan 100 tekens.
Wijzig de naam van het bestand dienovereenkomstig.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; cannot be opened: %2</source>
        <translation>Het bestand &apos;%1&apos; kan niet worden geopend: %2</translation>
    </message>
    <message>
        <source>The temporary folder of the form cannot be created: %1</source>
        <translation>De tijdelijke map van het formulier kan niet worden gemaakt: %1</translation>
    </message>
    <message>
        <source>Unable to decrypt the file.</source>
        <translation>Kan het bestand niet ontsleutelen.</translation>
    </message>
    <message>
        <source>Either decompression failed or decryption failed because of the wrong password.</source>
        <translation>Het uitpakken is mislukt, of het ontsleutelen is mislukt door een onjuist wachtwoord.</translation>
    </message>
    <message>
        <source>Form is not found in the package file.</source>
        <translation>Er is geen formulier gevonden in het pakketbestand.</translation>
    </message>
    <message>
        <source>The form package cannot be opened. 
Please make sure that you use the latest version of the Paxtile Rerori.
 It can be downloaded for free at %1</source>
        <translation>Het formulierpakket kan niet worden geopend. 
Controleer of u de nieuwste versie van Paxtile Rerori gebruikt.
 Deze kan gratis worden gedownload op %1</translation>
    </message>
    <message>
        <source>The form package %1 cannot be opened: its form, of version 2.4 or 2.5, reads its title and parameters from the member info.xml, which the package does not hold. Please ask whoever made the package to add info.xml.</source>
        <translation>Het formulierpakket %1 kan niet worden geopend: het formulier, van versie 2.4 of 2.5, leest zijn titel en parameters uit het onderdeel info.xml, dat het pakket niet bevat. Vraag degene die het pakket heeft gemaakt info.xml toe te voegen.</translation>
    </message>
    <message>
        <source>Unable to open the package file %1, not a valid file</source>
        <translation>Kan het pakketbestand %1 niet openen, het is geen geldig bestand</translation>
    </message>
    <message>
        <source>Either the datafile %1 format is not valid or an incorrect password was entered</source>
        <translation>De indeling van het gegevensbestand %1 is ongeldig of er is een onjuist wachtwoord ingevoerd</translation>
    </message>
    <message>
        <source>Unexpected exception while opening the pxtp file.</source>
        <translation>Onverwachte fout bij het openen van het pxtp-bestand.</translation>
    </message>
    <message>
        <source>Passwords are not identical !</source>
        <translation>De wachtwoorden zijn niet gelijk!</translation>
    </message>
    <message>
        <source>The password holds characters outside the Western European character set (code page 1252), in which packages keep their passwords. Please choose another password.</source>
        <translation>Het wachtwoord bevat tekens buiten de West-Europese tekenset (codetabel 1252) waarin pakketten hun wachtwoorden bewaren. Kies een ander wachtwoord.</translation>
    </message>
    <message>
        <source>Do you want to save the changes done to the form?</source>
        <translation>Wilt u de wijzigingen in het formulier opslaan?</translation>
    </message>
    <message>
        <source>Do you want to save this empty instance?</source>
        <translation>Wilt u deze lege instantie opslaan?</translation>
    </message>
    <message>
        <source>The file %1 is not found in the disk.</source>
        <translation>Het bestand %1 is niet gevonden op de schijf.</translation>
    </message>
    <message>
        <source>The name &apos;%1&apos; would leave the folder of the package: the package &apos;%2&apos; is not saved.</source>
        <translation>De naam &apos;%1&apos; zou buiten de map van het pakket komen: het pakket &apos;%2&apos; wordt niet opgeslagen.</translation>
    </message>
    <message>
        <source>Data XML File(*.xml)|*.xml||</source>
        <translation>XML-gegevensbestand (*.xml)|*.xml||</translation>
    </message>
    <message>
        <source>Select data XML file</source>
        <translation>XML-gegevensbestand selecteren</translation>
    </message>
    <message>
        <source>Do you really want to delete the current instance?</source>
        <translation>Wilt u de huidige instantie echt verwijderen?</translation>
    </message>
    <message>
        <source>Clear instance will clear the contents in each control. Do you really want to proceed with this operation?</source>
        <translation>Bij het wissen van de instantie wordt de inhoud van elk besturingselement gewist. Wilt u echt doorgaan?</translation>
    </message>
    <message>
        <source>Do you really want to discard the changes?</source>
        <translation>Wilt u de wijzigingen echt negeren?</translation>
    </message>
    <message>
        <source>The key %1 is already held by instance %2.</source>
        <translation>De sleutel %1 is al van instantie %2.</translation>
    </message>
    <message>
        <source>The import replaces all %1 instances of this form, with their attachments, by those of the data file. Do you want to import it?</source>
        <translation>De import vervangt alle %1 instanties van dit formulier, met hun bijlagen, door die van het gegevensbestand. Wilt u het importeren?</translation>
    </message>
    <message>
        <source>These members of the package cannot be read; they are kept in the package as they are:
%1</source>
        <translation>Deze onderdelen van het pakket kunnen niet worden gelezen; ze blijven ongewijzigd in het pakket:
%1</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not opened: reading it takes longer than the program allows for opening a form.</source>
        <translation>Het pakket &apos;%1&apos; wordt niet geopend: het lezen ervan duurt langer dan het programma toestaat voor het openen van een formulier.</translation>
    </message>
    <message>
        <source>The package is not saved: its data would be larger than the program reads back when it opens the package (settings %1 and %2). The package on disk stays as it was.</source>
        <translation>Het pakket wordt niet opgeslagen: de gegevens zouden groter zijn dan het programma bij het openen van het pakket weer inleest (instellingen %1 en %2). Het pakket op de schijf blijft zoals het was.</translation>
    </message>
    <message>
        <source>The records of this package (&apos;%1&apos;) take %2 MiB, more than the program reads: a member of a package may take %3 MiB (setting %4), the data of a form %5 MiB (setting %6).</source>
        <translation>De records van dit pakket (&apos;%1&apos;) beslaan %2 MiB, meer dan het programma leest: een onderdeel van een pakket mag %3 MiB beslaan (instelling %4), de gegevens van een formulier %5 MiB (instelling %6).</translation>
    </message>
    <message>
        <source>The records of this package (&apos;%1&apos;) were not read: the form opens without them. So that they stay as they are, the package cannot be saved; what you type here is not kept.</source>
        <translation>De records van dit pakket (&apos;%1&apos;) zijn niet gelezen: het formulier opent zonder ze. Opdat ze blijven zoals ze zijn, kan het pakket niet worden opgeslagen; wat u hier invoert, wordt niet bewaard.</translation>
    </message>
    <message>
        <source>The package is not saved: its records (&apos;%1&apos;) were not read when it was opened, and a save would replace them with the records shown. The package on disk stays as it was.</source>
        <translation>Het pakket wordt niet opgeslagen: de records (&apos;%1&apos;) zijn bij het openen niet gelezen, en opslaan zou ze vervangen door de getoonde records. Het pakket op de schijf blijft zoals het was.</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not opened: unpacked, its members would take more than %2 MiB of memory (setting %3).</source>
        <translation>Het pakket &apos;%1&apos; wordt niet geopend: uitgepakt zouden de onderdelen meer dan %2 MiB geheugen innemen (instelling %3).</translation>
    </message>
    <message>
        <source>Unpacked, its members would take more memory than a package may (setting %1).</source>
        <translation>Uitgepakt zouden de onderdelen meer geheugen innemen dan een pakket mag (instelling %1).</translation>
    </message>
    <message>
        <source>Not taken: the value the form&apos;s scripts gave &apos;%2&apos; would make this form&apos;s values, as the scripts see them, longer than %1 KB together; it keeps what it held.</source>
        <translation>Niet overgenomen: de waarde die de scripts van het formulier aan &apos;%2&apos; gaven, zou de waarden van dit formulier, zoals de scripts ze zien, samen langer dan %1 KB maken; het behoudt wat het had.</translation>
    </message>
    <message>
        <source>The layout &apos;%1&apos; is not shown, nor any other layout that does not fit: the form&apos;s documents would be larger than the program allows (settings %2 and %3).</source>
        <translation>De lay-out &apos;%1&apos; wordt niet getoond, net als elke andere lay-out die niet meer past: de documenten van het formulier zouden groter zijn dan het programma toestaat (instellingen %2 en %3).</translation>
    </message>
    <message>
        <source>The page &apos;%1&apos; has more controls than the program makes: only the first %2 are shown (setting %3).</source>
        <translation>De pagina &apos;%1&apos; heeft meer besturingselementen dan het programma aanmaakt: alleen de eerste %2 worden getoond (instelling %3).</translation>
    </message>
    <message>
        <source>Making the controls of the page &apos;%1&apos; took longer than showing a page may take: only the first %2 are shown.</source>
        <translation>Het aanmaken van de besturingselementen van de pagina &apos;%1&apos; duurde langer dan het tonen van een pagina mag duren: alleen de eerste %2 worden getoond.</translation>
    </message>
    <message>
        <source>Drawing the layout &apos;%1&apos; of the page &apos;%2&apos; takes %3 ms: the page is slow to show.</source>
        <translation>Het tekenen van de lay-out &apos;%1&apos; van de pagina &apos;%2&apos; duurt %3 ms: de pagina wordt traag getoond.</translation>
    </message>
    <message>
        <source>Drawing the control &apos;%1&apos; of the page &apos;%2&apos; takes %3 ms: the page is slow to show.</source>
        <translation>Het tekenen van het besturingselement &apos;%1&apos; van de pagina &apos;%2&apos; duurt %3 ms: de pagina wordt traag getoond.</translation>
    </message>
    <message>
        <source>Drawing the layout &apos;%1&apos; of the page &apos;%2&apos; took longer than drawing a page may take: what did not fit in the time is left out.</source>
        <translation>Het tekenen van de lay-out &apos;%1&apos; van de pagina &apos;%2&apos; duurde langer dan het tekenen van een pagina mag duren: wat niet binnen de tijd paste, wordt weggelaten.</translation>
    </message>
    <message>
        <source>Drawing the page &apos;%1&apos; took longer than drawing a page may take, spread over its %2 layouts and %3 controls: what did not fit in the time is left out.</source>
        <translation>Het tekenen van de pagina &apos;%1&apos; duurde langer dan het tekenen van een pagina mag duren, verdeeld over haar %2 lay-outs en %3 besturingselementen: wat niet binnen de tijd paste, wordt weggelaten.</translation>
    </message>
    <message>
        <source>Creating the Stream object failed</source>
        <translation>Het maken van het stroomobject is mislukt</translation>
    </message>
    <message>
        <source>A selection is required!</source>
        <translation>Er is een selectie vereist!</translation>
    </message>
    <message>
        <source>The target &quot;%1&quot; is not opened: a form opens only web addresses (http, https), mail addresses and members of its package.</source>
        <translation>Het doel &quot;%1&quot; wordt niet geopend: een formulier opent alleen webadressen (http, https), e-mailadressen en onderdelen van zijn pakket.</translation>
    </message>
    <message>
        <source>The package member &quot;%1&quot; is not opened: its type (%2) is no document or picture.</source>
        <translation>Het pakketonderdeel &quot;%1&quot; wordt niet geopend: het type (%2) is geen document of afbeelding.</translation>
    </message>
    <message>
        <source>This is a mandatory field.  </source>
        <translation>Dit is een verplicht veld.  </translation>
    </message>
    <message>
        <source>Unable to load mail system support.</source>
        <translation>Kan de ondersteuning voor het e-mailsysteem niet laden.</translation>
    </message>
    <message>
        <source>Send Mail failed to send message.</source>
        <translation>Het bericht kon niet worden verzonden.</translation>
    </message>
    <message>
        <source>The mail&apos;s subject and text were too long to hand to the mail program and have been shortened.</source>
        <translation>Het onderwerp en de tekst van het bericht waren te lang om aan het e-mailprogramma door te geven en zijn ingekort.</translation>
    </message>
    <message>
        <source>The attachment %1 is not found in the disk, so the mail will not be sent.</source>
        <translation>De bijlage %1 is niet gevonden op de schijf, daarom wordt de e-mail niet verzonden.</translation>
    </message>
    <message>
        <source>The form package does not permit this action.</source>
        <translation>Het formulierpakket staat deze actie niet toe.</translation>
    </message>
    <message>
        <source>The current form has been modified.
Do you want to save the changes and upload it?</source>
        <translation>Het huidige formulier is gewijzigd.
Wilt u de wijzigingen opslaan en het uploaden?</translation>
    </message>
    <message>
        <source>Do you want to save the current instance?</source>
        <translation>Wilt u de huidige instantie opslaan?</translation>
    </message>
    <message>
        <source>The string should not have more than %1 characters.</source>
        <translation>De tekst mag niet meer dan %1 tekens bevatten.</translation>
    </message>
    <message>
        <source>The string should have at least %1 characters.</source>
        <translation>De tekst moet minstens %1 tekens bevatten.</translation>
    </message>
    <message>
        <source>The number should not be more than %1</source>
        <translation>Het getal mag niet groter zijn dan %1</translation>
    </message>
    <message>
        <source>The number should not be less than %1</source>
        <translation>Het getal mag niet kleiner zijn dan %1</translation>
    </message>
    <message>
        <source>Please enter a valid number.</source>
        <translation>Voer een geldig getal in.</translation>
    </message>
    <message>
        <source>Too many digits. The number of digits should not be greater than %1.</source>
        <translation>Te veel cijfers. Het getal mag niet meer dan %1 cijfers hebben.</translation>
    </message>
    <message>
        <source>The date should be in %1 format (e.g. %2)</source>
        <translation>De datum moet de notatie %1 hebben (bijvoorbeeld %2)</translation>
    </message>
    <message>
        <source>12.03.2022 12:59:00</source>
        <translation>12.03.2022 12:59:00</translation>
    </message>
    <message>
        <source>Please enter instance between 1 and %1 for printing.</source>
        <translation>Geef voor het afdrukken een instantie tussen 1 en %1 op.</translation>
    </message>
    <message>
        <source>Printing</source>
        <translation>Afdrukken</translation>
    </message>
    <message>
        <source>on %1</source>
        <translation>op %1</translation>
    </message>
    <message>
        <source>Page %1</source>
        <translation>Pagina %1</translation>
    </message>
    <message>
        <source>Failed to start the print job.</source>
        <translation>De afdruktaak kon niet worden gestart.</translation>
    </message>
    <message>
        <source>The PDF file %1 was not written: a print writes the new file beside it first, so that a cancelled print leaves the old file whole, and the folder %2 does not let you make a file in it.
Print to a file in a folder you may write in.</source>
        <translation>Het PDF-bestand %1 is niet geschreven: een afdruk schrijft het nieuwe bestand eerst ernaast, zodat een geannuleerde afdruk het oude bestand heel laat, en in de map %2 mag u geen bestand maken.
Druk af naar een bestand in een map waarin u mag schrijven.</translation>
    </message>
    <message>
        <source>The PDF file %1 was not written: it is a link to a file that does not exist, and a print does not follow such a link.
Print to the file itself.</source>
        <translation>Het PDF-bestand %1 is niet geschreven: het is een koppeling naar een bestand dat niet bestaat, en een afdruk volgt zo&apos;n koppeling niet.
Druk af naar het bestand zelf.</translation>
    </message>
    <message>
        <source>The PDF file %1 was not written: %2</source>
        <translation>Het PDF-bestand %1 is niet geschreven: %2</translation>
    </message>
    <message>
        <source>Please enter a number of copies between 1 and %1.</source>
        <translation>Geef een aantal exemplaren tussen 1 en %1 op.</translation>
    </message>
    <message>
        <source>The desired printer could not be chosen.</source>
        <translation>De gewenste printer kon niet worden gekozen.</translation>
    </message>
    <message>
        <source>The URL where form has to be uploaded is empty. Please enter proper URL.</source>
        <translation>Het adres waarnaar het formulier moet worden geüpload is leeg. Geef een geldig adres op.</translation>
    </message>
    <message>
        <source>File could not be uploaded because of the timeout.</source>
        <translation>Het bestand kon door een time-out niet worden geüpload.</translation>
    </message>
    <message>
        <source>Internet session could not be opened.</source>
        <translation>De internetsessie kon niet worden geopend.</translation>
    </message>
    <message>
        <source>Unable to connect to:
&quot;%1&quot;. </source>
        <translation>Kan geen verbinding maken met:
&quot;%1&quot;. </translation>
    </message>
    <message>
        <source>Server busy.
Paxtile Rerori is having trouble connecting to server at this time. Please try again later.</source>
        <translation>Server bezet.
Paxtile Rerori kan op dit moment geen verbinding maken met de server. Probeer het later opnieuw.</translation>
    </message>
    <message>
        <source>Failed to upload %1 file.</source>
        <translation>Het bestand %1 kon niet worden geüpload.</translation>
    </message>
    <message>
        <source>VEK server does not respond.
Error message: &apos;%1&apos;</source>
        <translation>De VEK-server reageert niet.
Foutmelding: &apos;%1&apos;</translation>
    </message>
    <message>
        <source>The form server %1 is reached over plain http: the form package travels unencrypted and the server cannot be verified.
Do you want to upload it anyway?</source>
        <translation>De formulierserver %1 wordt via gewoon http bereikt: het formulierpakket wordt onversleuteld verzonden en de server kan niet worden gecontroleerd.
Wilt u het toch uploaden?</translation>
    </message>
    <message>
        <source>The form package is not uploaded to &quot;%1&quot;: a form package is uploaded only over https or http.</source>
        <translation>Het formulierpakket wordt niet geüpload naar &quot;%1&quot;: een formulierpakket wordt alleen via https of http geüpload.</translation>
    </message>
    <message>
        <source>The certificate of the server %1 was not accepted, so nothing was sent.
%2</source>
        <translation>Het certificaat van de server %1 is niet geaccepteerd, daarom is er niets verzonden.
%2</translation>
    </message>
    <message>
        <source>No secure connection to the server %1 could be made, so nothing was sent.
%2</source>
        <translation>Er kon geen beveiligde verbinding met de server %1 worden gemaakt, daarom is er niets verzonden.
%2</translation>
    </message>
    <message>
        <source>The server answered with the address &quot;%1&quot;, which is not opened: only http and https addresses are.</source>
        <translation>De server antwoordde met het adres &quot;%1&quot;, dat niet wordt geopend: alleen http- en https-adressen worden geopend.</translation>
    </message>
    <message>
        <source>The copy of the form package for the upload could not be made: %1</source>
        <translation>De kopie van het formulierpakket voor het uploaden kon niet worden gemaakt: %1</translation>
    </message>
    <message>
        <source>HTTP Error : The request has timed out.
</source>
        <translation>HTTP-fout: er is een time-out opgetreden voor het verzoek.
</translation>
    </message>
    <message>
        <source>HTTP Error : An internal error has occurred.
</source>
        <translation>HTTP-fout: er is een interne fout opgetreden.
</translation>
    </message>
    <message>
        <source>HTTP Error : The URL is invalid.
</source>
        <translation>HTTP-fout: het adres is ongeldig.
</translation>
    </message>
    <message>
        <source>HTTP Error : The URL scheme could not be recognized or is not supported.
</source>
        <translation>HTTP-fout: het schema van het adres is niet herkend of wordt niet ondersteund.
</translation>
    </message>
    <message>
        <source>HTTP Error : The server name could not be resolved.</source>
        <translation>HTTP-fout: de servernaam kon niet worden omgezet.</translation>
    </message>
    <message>
        <source>HTTP Error : The attempt to connect to the server failed.</source>
        <translation>HTTP-fout: de poging om verbinding te maken met de server is mislukt.</translation>
    </message>
    <message>
        <source>HTTP Error : The connection with the server has been terminated.</source>
        <translation>HTTP-fout: de verbinding met de server is beëindigd.</translation>
    </message>
    <message>
        <source>HTTP Error : The connection with the server has been reset.</source>
        <translation>HTTP-fout: de verbinding met de server is opnieuw ingesteld.</translation>
    </message>
    <message>
        <source>HTTP Error : The request to the proxy was invalid.</source>
        <translation>HTTP-fout: het verzoek aan de proxy was ongeldig.</translation>
    </message>
    <message>
        <source>HTTP Error : Unknown Error</source>
        <translation>HTTP-fout: onbekende fout</translation>
    </message>
    <message>
        <source>The installed program version is up to date.</source>
        <translation>De geïnstalleerde programmaversie is actueel.</translation>
    </message>
    <message>
        <source>An improved program version is available! Click update button to enter download section.</source>
        <translation>Er is een verbeterde programmaversie beschikbaar! Klik op Bijwerken om naar de downloadpagina te gaan.</translation>
    </message>
    <message>
        <source>The program information could not be retrieved.</source>
        <translation>De programma-informatie kon niet worden opgehaald.</translation>
    </message>
    <message>
        <source>Opening the Orvane download page in web browser. 
Please close the application before installing the new version.</source>
        <translation>De downloadpagina van Orvane wordt in de webbrowser geopend. 
Sluit de toepassing voordat u de nieuwe versie installeert.</translation>
    </message>
    <message>
        <source>Version: </source>
        <translation>Versie: </translation>
    </message>
    <message>
        <source>Looking for the program information...</source>
        <translation>Bezig met zoeken naar programma-informatie...</translation>
    </message>
    <message>
        <source>Size(KB)</source>
        <translation>Grootte (KB)</translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation>Bijlagen</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>Nr.</translation>
    </message>
    <message>
        <source>All types of files can be added as attachment.</source>
        <translation>Alle bestandstypen kunnen als bijlage worden toegevoegd.</translation>
    </message>
    <message>
        <source>No more than %1 attachments are allowed.</source>
        <translation>Er zijn niet meer dan %1 bijlagen toegestaan.</translation>
    </message>
    <message>
        <source>An attached file must not be over %1 KB in size.</source>
        <translation>Een bijgevoegd bestand mag niet groter zijn dan %1 KB.</translation>
    </message>
    <message>
        <source>Attachments with the extension %1 are not allowed.</source>
        <translation>Bijlagen met de extensie %1 zijn niet toegestaan.</translation>
    </message>
    <message>
        <source>Only attachments with extensions %1 are allowed.</source>
        <translation>Alleen bijlagen met de extensies %1 zijn toegestaan.</translation>
    </message>
    <message>
        <source>All Files (*.*)|*.*||</source>
        <translation>Alle bestanden (*.*)|*.*||</translation>
    </message>
    <message>
        <source>The attachment&apos;s file name contains characters which cant be handled by the PXT server.
Please rename the file before adding it.</source>
        <translation>De bestandsnaam van de bijlage bevat tekens die de PXT-server niet kan verwerken.
Wijzig de naam van het bestand voordat u het toevoegt.</translation>
    </message>
    <message>
        <source>%1 is not a valid attachment file.</source>
        <translation>%1 is geen geldig bijlagebestand.</translation>
    </message>
    <message>
        <source>The attachment file size should not exceed %1KB.</source>
        <translation>Het bijlagebestand mag niet groter zijn dan %1 KB.</translation>
    </message>
    <message>
        <source>Cannot add a new attachment. Maximum attachments allowed is %1 which the form already has.</source>
        <translation>Kan geen nieuwe bijlage toevoegen. Het formulier heeft al het maximaal toegestane aantal van %1 bijlagen.</translation>
    </message>
    <message>
        <source>Do you really want to delete the attachment file %1?</source>
        <translation>Wilt u het bijlagebestand %1 echt verwijderen?</translation>
    </message>
    <message>
        <source>Select folder for download</source>
        <translation>Map voor het downloaden selecteren</translation>
    </message>
    <message>
        <source>The selected file is already attached to the form.</source>
        <translation>Het gekozen bestand is al aan het formulier toegevoegd.</translation>
    </message>
    <message>
        <source>Copying the file &quot;%1&quot; to &quot;%2&quot; failed.</source>
        <translation>Het kopiëren van het bestand &quot;%1&quot; naar &quot;%2&quot; is mislukt.</translation>
    </message>
    <message>
        <source>Download completed successfully.</source>
        <translation>Het downloaden is voltooid.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; already exists.
 Do you want to overwrite it?</source>
        <translation>Het bestand &apos;%1&apos; bestaat al.
 Wilt u het overschrijven?</translation>
    </message>
    <message>
        <source>These files could not be exported:
%1</source>
        <translation>Deze bestanden konden niet worden geëxporteerd:
%1</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is larger than %2 MiB and cannot be attached.</source>
        <translation>Het bestand &apos;%1&apos; is groter dan %2 MiB en kan niet worden toegevoegd.</translation>
    </message>
    <message>
        <source>The attachment name &apos;%1&apos; cannot be used as a file name.</source>
        <translation>De bijlagenaam &apos;%1&apos; kan niet als bestandsnaam worden gebruikt.</translation>
    </message>
    <message>
        <source>Speech output is off: the speech service (speech-dispatcher) could not be reached.</source>
        <translation>Spraakuitvoer staat uit: de spraakdienst (speech-dispatcher) kon niet worden bereikt.</translation>
    </message>
    <message>
        <source>Speech output failed: the speech service (speech-dispatcher) stopped answering.</source>
        <translation>Spraakuitvoer is mislukt: de spraakdienst (speech-dispatcher) antwoordt niet meer.</translation>
    </message>
    <message>
        <source>About to print page %1
Printer: %2
Tray: %3

Press OK to continue.</source>
        <translation>Pagina %1 wordt afgedrukt
Printer: %2
Lade: %3

Klik op OK om door te gaan.</translation>
    </message>
    <message>
        <source>Form package validity expired.</source>
        <translation>De geldigheid van het formulierpakket is verlopen.</translation>
    </message>
    <message>
        <source>The print job %1 was not run: the package %2 does not permit print jobs from outside.</source>
        <translation>De afdruktaak %1 is niet uitgevoerd: het pakket %2 staat geen afdruktaken van buitenaf toe.</translation>
    </message>
    <message>
        <source>The print job %1 was not run: the package %2 was not opened for it.</source>
        <translation>De afdruktaak %1 is niet uitgevoerd: het pakket %2 is er niet voor geopend.</translation>
    </message>
    <message>
        <source>the file or folder does not exist</source>
        <translation>het bestand of de map bestaat niet</translation>
    </message>
    <message>
        <source>access is denied</source>
        <translation>de toegang wordt geweigerd</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>het is een map</translation>
    </message>
    <message>
        <source>a part of the path is not a folder</source>
        <translation>een deel van het pad is geen map</translation>
    </message>
    <message>
        <source>the path leads through too many links</source>
        <translation>het pad loopt via te veel koppelingen</translation>
    </message>
    <message>
        <source>the name is too long</source>
        <translation>de naam is te lang</translation>
    </message>
    <message>
        <source>too many files are open</source>
        <translation>er zijn te veel bestanden geopend</translation>
    </message>
    <message>
        <source>there is not enough memory</source>
        <translation>er is niet genoeg geheugen</translation>
    </message>
    <message>
        <source>the disk could not be read or written</source>
        <translation>de schijf kon niet worden gelezen of beschreven</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>de schijf is vol</translation>
    </message>
    <message>
        <source>the disk can only be read</source>
        <translation>de schijf is alleen-lezen</translation>
    </message>
    <message>
        <source>the file exists already</source>
        <translation>het bestand bestaat al</translation>
    </message>
    <message>
        <source>the file is in use</source>
        <translation>het bestand is in gebruik</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>het is geen gewoon bestand</translation>
    </message>
    <message>
        <source>Unknown option: %1
The options the program knows are listed by tessilo --help.</source>
        <translation>Onbekende optie: %1
De opties die het programma kent, worden getoond door tessilo --help.</translation>
    </message>
    <message>
        <source>The package %1 was not opened: the program already running did not take it in time.
Start the program with the package again once its window answers.</source>
        <translation>Het pakket %1 is niet geopend: het programma dat al draait, heeft het niet op tijd overgenomen.
Start het programma opnieuw met het pakket zodra het venster reageert.</translation>
    </message>
    <message>
        <source>PNG File(*.png)|*.png|Tiff File(*.tiff)|*.tiff||</source>
        <translation>PNG-bestand (*.png)|*.png|TIFF-bestand (*.tiff)|*.tiff||</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Pagina</translation>
    </message>
    <message>
        <source>Print Job Settings</source>
        <translation>Instellingen van de afdruktaak</translation>
    </message>
    <message>
        <source>The file %1 is already found in the disk, do you want to overwrite this?</source>
        <translation>Het bestand %1 bestaat al op de schijf. Wilt u het overschrijven?</translation>
    </message>
    <message>
        <source>The scale is not valid.
Allowed characters: + - . 0123456789</source>
        <translation>De schaal is ongeldig.
Toegestane tekens: + - . 0123456789</translation>
    </message>
    <message>
        <source>The scale is not valid.
Allowed values are between -75 and 400.</source>
        <translation>De schaal is ongeldig.
Toegestane waarden liggen tussen -75 en 400.</translation>
    </message>
    <message>
        <source>No update server is configured. Its https:// address is set as &quot;Update\Server&quot; in the section [Configurations] of the settings file %1.</source>
        <translation>Er is geen updateserver ingesteld. Het https://-adres wordt als &quot;Update\Server&quot; ingesteld in de sectie [Configurations] van het instellingenbestand %1.</translation>
    </message>
    <message>
        <source>The update server %1 is not asked: only https:// servers are asked for updates. Its address is set as &quot;Update\Server&quot; in the section [Configurations] of the settings file %2.</source>
        <translation>De updateserver %1 wordt niet gevraagd: alleen https://-servers worden om updates gevraagd. Het adres wordt als &quot;Update\Server&quot; ingesteld in de sectie [Configurations] van het instellingenbestand %2.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>en nog %1</translation>
    </message>
    <message>
        <source>%1, line %2: the layout document &apos;%3&apos; is not in the package.</source>
        <translation>%1, regel %2: het lay-outdocument &apos;%3&apos; staat niet in het pakket.</translation>
    </message>
    <message>
        <source>%1, line %2: the binding names the element &apos;%3&apos; of the dataset &apos;%4&apos;, which the data model does not have.</source>
        <translation>%1, regel %2: de koppeling noemt het element &apos;%3&apos; van de gegevensset &apos;%4&apos;, dat het gegevensmodel niet heeft.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition compares the element &apos;%3&apos;, which the data model does not have.</source>
        <translation>%1, regel %2: de voorwaarde vergelijkt het element &apos;%3&apos;, dat het gegevensmodel niet heeft.</translation>
    </message>
    <message>
        <source>(and %1 more of this kind, not listed)</source>
        <translation>(en nog %1 van deze soort, niet vermeld)</translation>
    </message>
    <message>
        <source>%1, line %2: the default of &apos;%3&apos; begins with &apos;=&apos;, but without type=&quot;script&quot; it is a value, not a script: the field shows it as written. Write %4.</source>
        <translation>%1, regel %2: de standaardwaarde van &apos;%3&apos; begint met &apos;=&apos;, maar is zonder type=&quot;script&quot; een waarde en geen script: het veld toont haar zoals ze geschreven is. Schrijf %4.</translation>
    </message>
    <message>
        <source>%1, line %2: the default &apos;%3&apos; of the number element &apos;%4&apos; is no number as the data document writes numbers: the field shows it, but the calculations read the element as empty. Write &apos;%5&apos;.</source>
        <translation>%1, regel %2: de standaardwaarde &apos;%3&apos; van het getalelement &apos;%4&apos; is geen getal zoals het gegevensdocument getallen schrijft: het veld toont haar, maar de berekeningen lezen het element als leeg. Schrijf &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the default &apos;%3&apos; of the date element &apos;%4&apos; is no date: every new record shows it as invalid text. Write SysDate for the day the record is made, or a date day first, such as 03.08.2026.</source>
        <translation>%1, regel %2: de standaardwaarde &apos;%3&apos; van het datumelement &apos;%4&apos; is geen datum: elk nieuw record toont haar als ongeldige tekst. Schrijf SysDate voor de dag waarop het record wordt gemaakt, of een datum met de dag eerst, zoals 03.08.2026.</translation>
    </message>
    <message>
        <source>%1, line %2: the script &apos;%3&apos; does not run when the package opens, since its id does not begin with &apos;init:&apos;, yet the form&apos;s scripts call its function &apos;%4&apos;. Write id=&quot;%5&quot;.</source>
        <translation>%1, regel %2: het script &apos;%3&apos; wordt niet uitgevoerd als het pakket opent, omdat zijn id niet met &apos;init:&apos; begint, maar de scripts van het formulier roepen zijn functie &apos;%4&apos; aan. Schrijf id=&quot;%5&quot;.</translation>
    </message>
    <message>
        <source>%1, line %2: the text of the script &apos;%3&apos; stands outside &lt;body&gt;, where the program does not read it: none of its functions is defined. Write %4.</source>
        <translation>%1, regel %2: de tekst van het script &apos;%3&apos; staat buiten &lt;body&gt;, waar het programma hem niet leest: geen van zijn functies is gedefinieerd. Schrijf %4.</translation>
    </message>
    <message>
        <source>%1, line %2: the script calls %3(), which no script of the form defines (in the &lt;body&gt; of an &apos;init:&apos; script) and the program does not give: it fails with &quot;%3 is not defined&quot;.</source>
        <translation>%1, regel %2: het script roept %3() aan, dat geen script van het formulier definieert (in de &lt;body&gt; van een &apos;init:&apos;-script) en dat het programma niet biedt: het mislukt met &quot;%3 is not defined&quot;.</translation>
    </message>
    <message>
        <source>%1, line %2: $%3.%4(...) calls a function of the element, which has none, and fails with &quot;%4 is not a function&quot;. Write %5.</source>
        <translation>%1, regel %2: $%3.%4(...) roept een functie van het element aan, dat er geen heeft, en mislukt met &quot;%4 is not a function&quot;. Schrijf %5.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition compares the box &apos;%3&apos; with &apos;%4&apos;, which it never holds (a box holds true or false, in small letters): the condition is never met. Write &apos;%5&apos;.</source>
        <translation>%1, regel %2: de voorwaarde vergelijkt het vakje &apos;%3&apos; met &apos;%4&apos;, wat het nooit bevat (een vakje bevat true of false, in kleine letters): aan de voorwaarde wordt nooit voldaan. Schrijf &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the script writes &apos;%3&apos; with a decimal comma, which a script reads as two numbers of which only the last counts. Write &apos;%4&apos;.</source>
        <translation>%1, regel %2: het script schrijft &apos;%3&apos; met een decimale komma, die een script leest als twee getallen waarvan alleen het laatste telt. Schrijf &apos;%4&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the script compares the box &apos;%3&apos; with a text (%4), but a box is true or false in a script, never a text: the comparison comes out the same whatever the box holds. Write %5.</source>
        <translation>%1, regel %2: het script vergelijkt het vakje &apos;%3&apos; met een tekst (%4), maar een vakje is in een script true of false, nooit een tekst: de vergelijking valt hetzelfde uit wat het vakje ook bevat. Schrijf %5.</translation>
    </message>
    <message>
        <source>%1, line %2: the path &apos;%3&apos; names no element (the element&apos;s name follows &apos;@&apos;). Write &apos;%4&apos;.</source>
        <translation>%1, regel %2: het pad &apos;%3&apos; noemt geen element (de naam van het element volgt op &apos;@&apos;). Schrijf &apos;%4&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the mask &apos;%3&apos; writes the minutes (mm) where the month is MM. Write &apos;%4&apos;.</source>
        <translation>%1, regel %2: het masker &apos;%3&apos; schrijft de minuten (mm) waar de maand MM is. Schrijf &apos;%4&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition has no enabled=&quot;true&quot;, so it is off and counts as met whatever the data. Write enabled=&quot;true&quot;.</source>
        <translation>%1, regel %2: de voorwaarde heeft geen enabled=&quot;true&quot;, dus staat ze uit en geldt ze als vervuld, wat de gegevens ook zijn. Schrijf enabled=&quot;true&quot;.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; is bound to no element, so it draws nothing. Write %4.</source>
        <translation>%1, regel %2: de streepjescode &apos;%3&apos; is aan geen element gebonden en tekent dus niets. Schrijf %4.</translation>
    </message>
    <message>
        <source>%1, line %2: the binding is written %3, which this form does not read; this form writes %4.</source>
        <translation>%1, regel %2: de binding is geschreven als %3, wat dit formulier niet leest; dit formulier schrijft %4.</translation>
    </message>
    <message>
        <source>%1, line %2: the data element &apos;%3&apos; holds &lt;%4&gt;, which the form does not read; it is ignored.</source>
        <translation>%1, regel %2: het gegevenselement &apos;%3&apos; bevat &lt;%4&gt;, dat het formulier niet leest; het wordt overgeslagen.</translation>
    </message>
    <message>
        <source>Some pages took longer to draw than a page may take: what did not fit in its time is left out of the output.</source>
        <translation>Sommige pagina&apos;s kostten meer tijd om te tekenen dan een pagina mag: wat niet in die tijd paste, ontbreekt in de uitvoer.</translation>
    </message>
    <message>
        <source>Saving the pages as images</source>
        <translation>De pagina&apos;s worden als afbeeldingen opgeslagen</translation>
    </message>
    <message>
        <source>The form&apos;s layout holds more than its budget allows (elements, path points, picture pixels or picture conversion time): what did not fit is left out.</source>
        <translation>De opmaak van het formulier bevat meer dan zijn budget toestaat (elementen, padpunten, beeldpunten of conversietijd van afbeeldingen): wat niet paste, is weggelaten.</translation>
    </message>
    <message>
        <source>The form&apos;s pictures hold more than %1 million pixels, its budget (setting %2): the pictures past it show their placeholders.</source>
        <translation>De afbeeldingen van het formulier bevatten meer dan %1 miljoen beeldpunten, zijn budget (instelling %2): de afbeeldingen daarboven tonen hun plaatshouder.</translation>
    </message>
    <message>
        <source>A picture of the form takes more to decode than a picture may (time, memory or progressive scans), or is wider or higher than 65535 pixels: it is left out.</source>
        <translation>Een afbeelding van het formulier vraagt meer om te decoderen dan een afbeelding mag (tijd, geheugen of progressieve scans), of is breder of hoger dan 65535 pixels: ze wordt weggelaten.</translation>
    </message>
    <message>
        <source>A picture of the form has %1 x %2 pixels, more than the %3 million a picture may have (setting %4): it is left out.</source>
        <translation>Een afbeelding van het formulier heeft %1 x %2 pixels, meer dan de %3 miljoen die een afbeelding mag hebben (instelling %4): ze wordt weggelaten.</translation>
    </message>
    <message>
        <source>The picture &apos;%1&apos; is left out: it is not a picture this program reads.</source>
        <translation>De afbeelding &apos;%1&apos; wordt weggelaten: het is geen afbeelding die dit programma leest.</translation>
    </message>
    <message>
        <source>A picture of the form cannot be decoded (it is damaged, or of a kind or depth the program does not read): it is left out.</source>
        <translation>Een afbeelding van het formulier kan niet worden gedecodeerd (ze is beschadigd, of van een soort of diepte die het programma niet leest): ze wordt weggelaten.</translation>
    </message>
    <message>
        <source>The picture &apos;%1&apos; is left out: its member holds %2 MB, far more than a picture of %3 x %4 pixels can use (16 bytes a pixel and %5 MiB besides, setting %6).</source>
        <translation>De afbeelding &apos;%1&apos; wordt weggelaten: haar onderdeel in het pakket bevat %2 MB, veel meer dan een afbeelding van %3 x %4 pixels kan gebruiken (16 bytes per pixel en %5 MiB daarnaast, instelling %6).</translation>
    </message>
    <message>
        <source>Scripts paused: the form&apos;s scripts took more than %1 ms for one step; the rest run again with the next change.</source>
        <translation>Scripts gepauzeerd: de scripts van het formulier deden langer dan %1 ms over één stap; de rest loopt weer bij de volgende wijziging.</translation>
    </message>
    <message>
        <source>Scripts paused: the form&apos;s scripts took more than %1 ms for one step; not recalculated: %2. They run again with the next change.</source>
        <translation>Scripts gepauzeerd: de scripts van het formulier deden langer dan %1 ms over één stap; niet herberekend: %2. Ze lopen weer bij de volgende wijziging.</translation>
    </message>
    <message>
        <source>Not taken: the form&apos;s scripts made a text of more than %1 KB for &apos;%2&apos;; it keeps what it held.</source>
        <translation>Niet overgenomen: de scripts van het formulier maakten voor &apos;%2&apos; een tekst van meer dan %1 KB; het houdt zijn vorige waarde.</translation>
    </message>
    <message>
        <source>Scripts stopped: the form&apos;s scripts hold more than %1 MB of memory and are not run any more.</source>
        <translation>Scripts gestopt: de scripts van het formulier gebruiken meer dan %1 MB geheugen en worden niet meer uitgevoerd.</translation>
    </message>
    <message>
        <source>the calculation of &apos;%1&apos;</source>
        <translation>de berekening van &apos;%1&apos;</translation>
    </message>
    <message>
        <source>the validation script of &apos;%1&apos;</source>
        <translation>het validatiescript van &apos;%1&apos;</translation>
    </message>
    <message>
        <source>the default script of &apos;%1&apos;</source>
        <translation>het standaardwaardescript van &apos;%1&apos;</translation>
    </message>
    <message>
        <source>the script &apos;%1&apos;</source>
        <translation>het script &apos;%1&apos;</translation>
    </message>
    <message>
        <source>a button&apos;s script</source>
        <translation>het script van een knop</translation>
    </message>
    <message>
        <source>the function &apos;%1&apos;</source>
        <translation>de functie &apos;%1&apos;</translation>
    </message>
    <message>
        <source>the value of &apos;%1&apos;</source>
        <translation>de waarde van &apos;%1&apos;</translation>
    </message>
    <message>
        <source>a promise job</source>
        <translation>een promise-taak</translation>
    </message>
    <message>
        <source>the input rule &apos;%1&apos;</source>
        <translation>de invoerregel &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Pattern error in %1: %2</source>
        <translation>Patroonfout in %1: %2</translation>
    </message>
    <message>
        <source>Match stopped in %1: %2</source>
        <translation>Vergelijking afgebroken in %1: %2</translation>
    </message>
    <message>
        <source>Script stopped: %1 used more than %2 MB of memory and is not run again.</source>
        <translation>Script gestopt: %1 gebruikte meer dan %2 MB geheugen en wordt niet meer uitgevoerd.</translation>
    </message>
    <message>
        <source>Script stopped: %1 ran longer than %2 ms and is not run again.</source>
        <translation>Script gestopt: %1 liep langer dan %2 ms en wordt niet meer uitgevoerd.</translation>
    </message>
    <message>
        <source>Script ended: the script engine failed; the form&apos;s scripts start again with the next change.</source>
        <translation>Script beëindigd: de scriptengine faalde; de scripts van het formulier starten opnieuw bij de volgende wijziging.</translation>
    </message>
    <message>
        <source>Script ended: the script engine failed during %1; the form&apos;s scripts start again with the next change.</source>
        <translation>Script beëindigd: de scriptengine faalde tijdens %1; de scripts van het formulier starten opnieuw bij de volgende wijziging.</translation>
    </message>
    <message>
        <source>Scripts started again: the script engine had ended since the last change (ended from outside the form).</source>
        <translation>Scripts opnieuw gestart: de scriptengine was sinds de laatste wijziging beëindigd (van buiten het formulier).</translation>
    </message>
    <message>
        <source>Script stopped: %1 ran longer than %2 ms and is not run again until the form is opened again; what it sets up is missing to the form&apos;s other scripts.</source>
        <translation>Script gestopt: %1 liep langer dan %2 ms en wordt pas weer uitgevoerd als het formulier opnieuw wordt geopend; wat het inricht, ontbreekt de andere scripts van het formulier.</translation>
    </message>
    <message>
        <source>Script ended: %1 ran longer than %2 ms; it runs again with the next change, before the form&apos;s other scripts.</source>
        <translation>Script beëindigd: %1 liep langer dan %2 ms; het wordt bij de volgende wijziging opnieuw uitgevoerd, vóór de andere scripts van het formulier.</translation>
    </message>
    <message>
        <source>The form&apos;s values are kept; what its scripts kept for themselves (variables, functions) starts again as the form&apos;s init scripts set it up.</source>
        <translation>De waarden van het formulier blijven behouden; wat de scripts voor zichzelf bewaarden (variabelen, functies) begint opnieuw zoals de init-scripts van het formulier het inrichten.</translation>
    </message>
    <message>
        <source>Script ended: %1 ran longer than %2 ms; it runs again with the next change.</source>
        <translation>Script beëindigd: %1 liep langer dan %2 ms; het wordt bij de volgende wijziging opnieuw uitgevoerd.</translation>
    </message>
    <message>
        <source>Script ended: %1 ran longer than %2 ms; it runs again only when the form is opened again.</source>
        <translation>Script beëindigd: %1 liep langer dan %2 ms; het wordt pas weer uitgevoerd wanneer het formulier opnieuw wordt geopend.</translation>
    </message>
    <message>
        <source>Unhandled promise rejection in %1, line %2: %3</source>
        <translation>Onafgehandelde promise-afwijzing in %1, regel %2: %3</translation>
    </message>
    <message>
        <source>Script error in %1, line %2: %3</source>
        <translation>Scriptfout in %1, regel %2: %3</translation>
    </message>
    <message>
        <source>Unhandled promise rejection in %1: %2</source>
        <translation>Onafgehandelde promise-afwijzing in %1: %2</translation>
    </message>
    <message>
        <source>Script error in %1: %2</source>
        <translation>Scriptfout in %1: %2</translation>
    </message>
    <message>
        <source>uncaught exception</source>
        <translation>niet-afgevangen uitzondering</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not opened: its members &apos;%2&apos; and &apos;%3&apos; have the same name apart from upper and lower case, so it cannot be told which of them is meant.</source>
        <translation>Het pakket &apos;%1&apos; wordt niet geopend: de onderdelen &apos;%2&apos; en &apos;%3&apos; hebben op hoofdletters en kleine letters na dezelfde naam, zodat niet te zeggen is welk van beide bedoeld is.</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not saved: its members &apos;%2&apos; and &apos;%3&apos; would have the same name apart from upper and lower case, and the package could not be opened again.</source>
        <translation>Het pakket &apos;%1&apos; wordt niet opgeslagen: de onderdelen &apos;%2&apos; en &apos;%3&apos; zouden op hoofdletters en kleine letters na dezelfde naam hebben, en het pakket zou niet meer te openen zijn.</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not written: a package holds at most %2 members, and &apos;%3&apos; is the first one beyond them.</source>
        <translation>Het pakket &apos;%1&apos; wordt niet geschreven: een pakket bevat hoogstens %2 onderdelen, en &apos;%3&apos; is het eerste daarboven.</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not written: a package cannot pass 4 GiB, and its members pass that with &apos;%2&apos;.</source>
        <translation>Het pakket &apos;%1&apos; wordt niet geschreven: een pakket kan niet groter worden dan 4 GiB, en de onderdelen gaan daar met &apos;%2&apos; overheen.</translation>
    </message>
    <message>
        <source>The member &apos;%1&apos; could not be written into the package &apos;%2&apos;: %3</source>
        <translation>Het onderdeel &apos;%1&apos; kon niet in het pakket &apos;%2&apos; worden geschreven: %3</translation>
    </message>
    <message>
        <source>%1 (offset %2)</source>
        <translation>%1 (positie %2)</translation>
    </message>
    <message>
        <source>the pattern took more steps than an input rule may take</source>
        <translation>het patroon had meer stappen nodig dan een invoerregel mag nemen</translation>
    </message>
    <message>
        <source>%1, line %2: the form has no parameter &apos;%3&apos;; it is ignored. The form&apos;s parameter is &apos;%4&apos;.</source>
        <translation>%1, regel %2: het formulier heeft geen parameter &apos;%3&apos;; hij wordt genegeerd. De parameter van het formulier is &apos;%4&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the package description has no option &apos;%3&apos;; it is ignored. Its option is &apos;%4&apos;.</source>
        <translation>%1, regel %2: de pakketbeschrijving heeft geen optie &apos;%3&apos;; zij wordt genegeerd. Haar optie is &apos;%4&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the default locale &apos;%3&apos; is not understood; it is one of en_EN, de_DE, nl_NL and fr_FR. The layouts are shown in the first language they have.</source>
        <translation>%1, regel %2: de standaardlandinstelling &apos;%3&apos; wordt niet begrepen; zij is een van en_EN, de_DE, nl_NL en fr_FR. De lay-outs worden getoond in de eerste taal die ze hebben.</translation>
    </message>
    <message>
        <source>%1, line %2: &apos;%3&apos; is &apos;%4&apos;, which the program reads as %5; write true or false.</source>
        <translation>%1, regel %2: &apos;%3&apos; is &apos;%4&apos;, wat het programma leest als %5; schrijf true of false.</translation>
    </message>
    <message>
        <source>%1, line %2: the &lt;%3&gt; of the control &apos;%4&apos; holds &lt;%5&gt;, which the form does not read; it is ignored.</source>
        <translation>%1, regel %2: het &lt;%3&gt; van het besturingselement &apos;%4&apos; bevat &lt;%5&gt;, dat het formulier niet leest; het wordt overgeslagen.</translation>
    </message>
    <message>
        <source>%1, line %2: the &lt;%3&gt; of the control &apos;%4&apos; holds &lt;%5&gt;, which the form does not read; it is ignored. Write &lt;%6&gt;.</source>
        <translation>%1, regel %2: het &lt;%3&gt; van het besturingselement &apos;%4&apos; bevat &lt;%5&gt;, dat het formulier niet leest; het wordt overgeslagen. Schrijf &lt;%6&gt;.</translation>
    </message>
    <message>
        <source>%1, line %2: the &lt;%3&gt; of the control &apos;%4&apos; has the attribute %5, which the form does not read; it is ignored.</source>
        <translation>%1, regel %2: het &lt;%3&gt; van het besturingselement &apos;%4&apos; heeft het attribuut %5, dat het formulier niet leest; het wordt overgeslagen.</translation>
    </message>
    <message>
        <source>%1, line %2: the &lt;%3&gt; of the control &apos;%4&apos; has the attribute %5, which the form does not read; it is ignored. Write %6.</source>
        <translation>%1, regel %2: het &lt;%3&gt; van het besturingselement &apos;%4&apos; heeft het attribuut %5, dat het formulier niet leest; het wordt overgeslagen. Schrijf %6.</translation>
    </message>
    <message>
        <source>%1, line %2: the help text of the control &apos;%3&apos; is written %4, which this form does not read: the control shows no help text, and a refused save does not name the field by it. This form writes %5.</source>
        <translation>%1, regel %2: de helptekst van het besturingselement &apos;%3&apos; is geschreven als %4, wat dit formulier niet leest: het besturingselement toont geen helptekst, en een geweigerde opslag noemt het veld er niet naar. Dit formulier schrijft %5.</translation>
    </message>
    <message>
        <source>%1, line %2: the placeholder %3 in &apos;%4&apos; names no control of the form; the mail leaves it out, with one blank after it.</source>
        <translation>%1, regel %2: de plaatshouder %3 in &apos;%4&apos; noemt geen besturingselement van het formulier; de e-mail laat hem weg, met één spatie erna.</translation>
    </message>
    <message>
        <source>%1, line %2: %3 is not drawn when the language is %4, chosen by %5.</source>
        <translation>%1, regel %2: %3 wordt niet getekend als de taal %4 is, gekozen door %5.</translation>
    </message>
    <message>
        <source>Parts of the form %1 do not work as its author wrote them; the log and pxtp verify name them.</source>
        <translation>Delen van het formulier %1 werken niet zoals de auteur ze schreef; het logboek en pxtp verify noemen ze.</translation>
    </message>
    <message>
        <source>%1, line %2: the segment&apos;s &lt;%3&gt; condition compares data, which a segment does not evaluate: it counts as met whatever the data. Give it to the page or to each of the segment&apos;s controls instead.</source>
        <translation>%1, regel %2: de voorwaarde &lt;%3&gt; van het segment vergelijkt gegevens, wat een segment niet evalueert: ze geldt als vervuld, wat de gegevens ook zijn. Geef ze in plaats daarvan aan de pagina of aan elk besturingselement van het segment.</translation>
    </message>
    <message>
        <source>%1, line %2: the block&apos;s &lt;%3&gt; condition compares data, which a block does not evaluate: it counts as met whatever the data. Give it to the page or to each of the block&apos;s controls instead.</source>
        <translation>%1, regel %2: de voorwaarde &lt;%3&gt; van het blok vergelijkt gegevens, wat een blok niet evalueert: ze geldt als vervuld, wat de gegevens ook zijn. Geef ze in plaats daarvan aan de pagina of aan elk besturingselement van het blok.</translation>
    </message>
    <message>
        <source>%1, line %2: the select list &apos;%3&apos; is not read in this form, which reads &apos;%4&apos;; the field stays a plain text field.</source>
        <translation>%1, regel %2: de keuzelijst &apos;%3&apos; wordt in dit formulier niet gelezen, dat &apos;%4&apos; leest; het veld blijft een gewoon tekstveld.</translation>
    </message>
    <message>
        <source>%1, line %2: the package permits printing, but the form names no print event or print layout (%3), so Print is not offered.</source>
        <translation>%1, regel %2: het pakket staat afdrukken toe, maar het formulier noemt geen afdrukgebeurtenis of afdrukindeling (%3), dus Afdrukken wordt niet aangeboden.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition kind &apos;%3&apos; is not read in this form, which writes &apos;%4&apos;: the condition counts as met (not met when inverted) whatever the data.</source>
        <translation>%1, regel %2: het voorwaardetype &apos;%3&apos; wordt in dit formulier niet gelezen, dat &apos;%4&apos; schrijft: de voorwaarde geldt als vervuld (omgekeerd als niet vervuld), wat de gegevens ook zijn.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition&apos;s operation &apos;%3&apos; is not one this form knows (%4); it is read as &apos;%5&apos;.</source>
        <translation>%1, regel %2: de bewerking &apos;%3&apos; van de voorwaarde kent dit formulier niet (%4); ze wordt gelezen als &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition&apos;s &lt;%3&gt; is not read in this form, which writes &lt;%4&gt;.</source>
        <translation>%1, regel %2: &lt;%3&gt; van de voorwaarde wordt in dit formulier niet gelezen, dat &lt;%4&gt; schrijft.</translation>
    </message>
    <message>
        <source>%1, line %2: the check is written %3, which this form does not read, so the field is not checked; this form writes %4.</source>
        <translation>%1, regel %2: de controle is geschreven als %3, wat dit formulier niet leest, dus het veld wordt niet gecontroleerd; dit formulier schrijft %4.</translation>
    </message>
    <message>
        <source>%1, line %2: the control &apos;%3&apos; is a &apos;%4&apos;, a kind this form does not show (lines, boxes, ovals, polygons and barcodes stand only in 3.x forms); it is left out.</source>
        <translation>%1, regel %2: het besturingselement &apos;%3&apos; is een &apos;%4&apos;, een soort die dit formulier niet toont (lijnen, rechthoeken, ovalen, veelhoeken en streepjescodes bestaan alleen in 3.x-formulieren); het wordt weggelaten.</translation>
    </message>
    <message>
        <source>%1, line %2: the script names $%3, but the form&apos;s primary dataset has no element &apos;%3&apos;.</source>
        <translation>%1, regel %2: het script noemt $%3, maar de primaire gegevensverzameling van het formulier heeft geen element &apos;%3&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the format kind &apos;%3&apos; is not read in this form, which writes &apos;%4&apos;: the field is shown and typed without a format.</source>
        <translation>%1, regel %2: het opmaaktype &apos;%3&apos; wordt in dit formulier niet gelezen, dat &apos;%4&apos; schrijft: het veld wordt zonder opmaak getoond en ingevoerd.</translation>
    </message>
    <message>
        <source>%1, line %2: the select list&apos;s id control &apos;%3&apos; is no control of its page: choosing an item puts its text into the field and its id nowhere.</source>
        <translation>%1, regel %2: het id-besturingselement &apos;%3&apos; van de keuzelijst is geen besturingselement van zijn pagina: het kiezen van een item zet de tekst in het veld en de id nergens.</translation>
    </message>
    <message>
        <source>%1, line %2: the key names the element &apos;%3&apos;, which the dataset &apos;%4&apos; does not have: a record&apos;s key takes nothing from it.</source>
        <translation>%1, regel %2: de sleutel noemt het element &apos;%3&apos;, dat de gegevensset &apos;%4&apos; niet heeft: de sleutel van een record krijgt er niets van.</translation>
    </message>
    <message>
        <source>%1, line %2: the calculation of &apos;%3&apos; gives no value on some paths (it neither returns one nor sets this.value there); a calculation that gives no value keeps its last one.</source>
        <translation>%1, regel %2: de berekening van &apos;%3&apos; geeft op sommige wegen geen waarde (ze geeft er geen terug en zet this.value niet); een berekening die geen waarde geeft, houdt haar laatste.</translation>
    </message>
    <message>
        <source>%1, line %2: the check box &apos;%3&apos; has no checkValue of its own, but the element &apos;%4&apos; is bound to %5 check boxes of its page: a click ticks each box without a value and stores true. A radio group gives each box the same checkGroup and a checkValue of its own.</source>
        <translation>%1, regel %2: het selectievakje &apos;%3&apos; heeft geen eigen checkValue, maar aan het element &apos;%4&apos; zijn %5 selectievakjes van zijn pagina gebonden: een klik vinkt elk vakje zonder waarde aan en slaat true op. Een keuzegroep geeft elk vakje dezelfde checkGroup en een eigen checkValue.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; names the code &apos;%4&apos;, which the program does not know: it draws a Code 128 instead. The codes are %5.</source>
        <translation>%1, regel %2: de streepjescode &apos;%3&apos; noemt de code &apos;%4&apos;, die het programma niet kent: het tekent in plaats daarvan een Code 128. De codes zijn %5.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; names the code &apos;%4&apos;, which the program does not know: it draws a Code 128 instead. Write &apos;%5&apos;.</source>
        <translation>%1, regel %2: de streepjescode &apos;%3&apos; noemt de code &apos;%4&apos;, die het programma niet kent: het tekent in plaats daarvan een Code 128. Schrijf &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; names the symbology &apos;%4&apos; in barcodeCode, which the program does not know: it draws a PDF417 instead. The authoring guide lists the symbologies.</source>
        <translation>%1, regel %2: de streepjescode &apos;%3&apos; noemt in barcodeCode de symbologie &apos;%4&apos;, die het programma niet kent: het tekent in plaats daarvan een PDF417. De handleiding voor formulierauteurs somt de symbologieën op.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; names the symbology &apos;%4&apos; in barcodeCode, which the program does not know: it draws a PDF417 instead. Write &apos;%5&apos;.</source>
        <translation>%1, regel %2: de streepjescode &apos;%3&apos; noemt in barcodeCode de symbologie &apos;%4&apos;, die het programma niet kent: het tekent in plaats daarvan een PDF417. Schrijf &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; names the symbology &apos;%4&apos;, which the program does not draw: it shows nothing there.</source>
        <translation>%1, regel %2: de streepjescode &apos;%3&apos; noemt de symbologie &apos;%4&apos;, die het programma niet tekent: daar verschijnt niets.</translation>
    </message>
    <message>
        <source>%1, line %2: the Barcode control &apos;%3&apos; does not read the parameter &apos;%4&apos;: its symbology is its attribute code, and its data the element it is bound to.</source>
        <translation>%1, regel %2: het Barcode-besturingselement &apos;%3&apos; leest de parameter &apos;%4&apos; niet: zijn symbologie is zijn attribuut code, en zijn gegevens het element waaraan het gebonden is.</translation>
    </message>
    <message>
        <source>%1 (mandatory field)
</source>
        <translation>%1 (verplicht veld)
</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Engels</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Duits</translation>
    </message>
    <message>
        <source>Dutch</source>
        <translation>Nederlands</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Frans</translation>
    </message>
</context>
<context>
    <name>pxtp</name>
    <message>
        <source>reading the package takes longer than the program allows for opening it (setting %1)</source>
        <translation>het lezen van het pakket duurt langer dan het programma toestaat voor het openen (instelling %1)</translation>
    </message>
    <message>
        <source>the package has no form.pxt</source>
        <translation>het pakket heeft geen form.pxt</translation>
    </message>
    <message>
        <source>the form loads: %1, %2</source>
        <translation>het formulier wordt geladen: %1, %2</translation>
    </message>
    <message>
        <source>verified</source>
        <translation>gecontroleerd</translation>
    </message>
    <message>
        <source>%n failure</source>
        <translation>%n fout</translation>
    </message>
    <message>
        <source>%n failures</source>
        <translation>%n fouten</translation>
    </message>
    <message>
        <source>%n page</source>
        <translation>%n pagina</translation>
    </message>
    <message>
        <source>%n pages</source>
        <translation>%n pagina&apos;s</translation>
    </message>
    <message>
        <source>%n instance</source>
        <translation>%n record</translation>
    </message>
    <message>
        <source>%n instances</source>
        <translation>%n records</translation>
    </message>
    <message>
        <source>%n warning</source>
        <translation>%n waarschuwing</translation>
    </message>
    <message>
        <source>%n warnings</source>
        <translation>%n waarschuwingen</translation>
    </message>
</context>
<context>
    <name>CPageCombo</name>
    <message>
        <source>Page</source>
        <translation>Pagina</translation>
    </message>
</context>
<context>
    <name>CZoomCombo</name>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
</context>
<context>
    <name>QMdiSubWindow</name>
    <message>
        <source>%1 - [%2]</source>
        <translation>%1 - [%2]</translation>
    </message>
</context>
</TS>
