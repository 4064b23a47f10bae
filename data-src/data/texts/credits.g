KORVANE - THE VELMIRA WAR

Entwurf
Tamsin Arroway
Oded Velkar

Programmierung
Brannoch Fell
Ilse Marrow
Quentin Sarrat

Grafik
Ysolde Kern
Marek Dunholm

Musik und Klang
Corvin Ashe

Demo-Feldzug
Lira Tessenfeld


Tests
Das ganze Team

Danke fürs Spielen
